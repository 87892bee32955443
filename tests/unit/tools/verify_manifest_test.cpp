#include "tools/verify_manifest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sstream>

#include "support/process.h"

namespace karu {
namespace {

std::string b64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

struct KeyPair {
  std::string pub;  // 32 raw bytes
  EVP_PKEY* key;
};

KeyPair makeKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  std::string pub(32, '\0');
  size_t len = 32;
  EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(pub.data()), &len);
  return {pub, key};
}

std::string sign(EVP_PKEY* key, const std::string& msg) {
  std::string sig(64, '\0');
  size_t len = 64;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
  EVP_MD_CTX_free(ctx);
  return sig;
}

TEST(VerifyManifest, ChecksInOrder) {
  test::TempDir dir;
  KeyPair kp = makeKey();
  const std::string manifest = "version: 0.19.0\nsha256: abc\n";
  const std::string payload = dir.Write("manifest.txt", manifest);
  const std::string empty = dir.Write("empty.txt", "");
  const std::string sig = b64(sign(kp.key, manifest));
  const std::string emptySig = b64(sign(kp.key, ""));
  const std::string pub = b64(kp.pub);
  const std::string sigFile = dir.Write("sig.txt", sig.substr(0, 40) + "\n" + sig.substr(40) + "\n");
  const std::string tampered = dir.Write("tampered.txt", "version: 0.19.1\nsha256: abc\n");
  const std::string missing = dir.path() + "/missing.txt";
  EVP_PKEY_free(kp.key);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errStart;
  } cases[] = {
      {{"--pubkey-b64", pub, "--payload-file", payload, "--signature-b64", sig}, 0, "OK\n", ""},
      {{"-pubkey-b64=" + pub, "-payload-file", payload, "-signature-file", sigFile}, 0, "OK\n", ""},
      {{"--pubkey-b64", pub, "--payload-file", empty, "--signature-b64", emptySig}, 0, "OK\n", ""},
      // The file is not read when the text is given (it does not even exist here).
      {{"--pubkey-b64", pub, "--payload-file", payload, "--signature-b64", sig, "--signature-file", missing}, 0, "OK\n", ""},
      {{}, 2, "", "verify-manifest: --pubkey-b64 und --payload-file sind Pflicht\n"},
      {{"-h"}, 2, "", "Usage of verify-manifest:\n"},
      {{"--bogus"}, 2, "", "flag provided but not defined: -bogus\nUsage of verify-manifest:\n"},
      {{"--pubkey-b64", pub.substr(0, 43), "--payload-file", payload}, 2, "",
       "verify-manifest: pubkey base64-decode: illegal base64 data at input byte 40\n"},
      {{"--pubkey-b64", b64(kp.pub.substr(0, 31)), "--payload-file", payload}, 2, "",
       "verify-manifest: pubkey-Länge=31, erwartet=32\n"},
      {{"--pubkey-b64", pub, "--payload-file", missing}, 2, "",
       "verify-manifest: payload lesen: open " + missing + ": No such file or directory\n"},
      {{"--pubkey-b64", pub, "--payload-file", payload, "--signature-file", missing}, 2, "",
       "verify-manifest: signatur-datei lesen: open " + missing + ": No such file or directory\n"},
      {{"--pubkey-b64", pub, "--payload-file", payload}, 2, "",
       "verify-manifest: --signature-b64 oder --signature-file erforderlich\n"},
      {{"--pubkey-b64", pub, "--payload-file", payload, "--signature-b64", " " + sig}, 2, "",
       "verify-manifest: signatur base64-decode: illegal base64 data at input byte 0\n"},
      {{"--pubkey-b64", pub, "--payload-file", payload, "--signature-b64", pub}, 2, "",
       "verify-manifest: signatur-Länge=32, erwartet=64\n"},
      {{"--pubkey-b64", pub, "--payload-file", tampered, "--signature-b64", sig}, 1, "",
       "verify-manifest: SIGNATUR UNGÜLTIG\n"},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(runVerifyManifest(c.args, out, err), c.status) << "case " << i;
    EXPECT_EQ(out.str(), c.out) << "case " << i;
    if (c.errStart.empty()) {
      EXPECT_EQ(err.str(), "") << "case " << i;
    } else {
      EXPECT_TRUE(err.str().starts_with(c.errStart)) << "case " << i << ": " << err.str();
    }
    ++i;
  }
}

}  // namespace
}  // namespace karu
