#include "tools/verify_manifest.h"

#include <ostream>

#include "base/base64.h"
#include "base/file_util.h"
#include "base/flags.h"
#include "tools/ed25519.h"

namespace karu {
namespace {

std::string trimSpace(const std::string& s) {
  const char* ws = " \t\n\r\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

int runVerifyManifest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string pubkeyB64, payloadFile, signatureB64, signatureFile;
  FlagSet flags("verify-manifest");
  flags.String("pubkey-b64", &pubkeyB64, "", "Base64-Ed25519 Public Key (32 Byte)");
  flags.String("payload-file", &payloadFile, "", "Pfad zur Manifest-Klartext-Datei");
  flags.String("signature-b64", &signatureB64, "", "Base64-Ed25519 Signatur (64 Byte)");
  flags.String("signature-file", &signatureFile, "", "Optional: Datei mit Base64-Signatur");
  if (flags.Parse(args, err) != FlagSet::Outcome::kOk) return 2;

  auto fail = [&](const std::string& message) {
    err << "verify-manifest: " << message << "\n";
    return 2;
  };
  if (pubkeyB64.empty() || payloadFile.empty()) return fail("--pubkey-b64 und --payload-file sind Pflicht");
  auto key = DecodeBase64(pubkeyB64);
  if (!key) return fail("pubkey base64-decode: " + key.error().Text());
  if (key->size() != 32) return fail("pubkey-Länge=" + std::to_string(key->size()) + ", erwartet=32");
  auto payload = ReadFile(payloadFile);
  if (!payload) return fail("payload lesen: open " + payloadFile + ": " + payload.error().Text());

  std::string sigText = signatureB64;
  if (sigText.empty() && !signatureFile.empty()) {
    auto file = ReadFile(signatureFile);
    if (!file) return fail("signatur-datei lesen: open " + signatureFile + ": " + file.error().Text());
    sigText = trimSpace(*file);
  }
  if (sigText.empty()) return fail("--signature-b64 oder --signature-file erforderlich");
  auto sig = DecodeBase64(sigText);
  if (!sig) return fail("signatur base64-decode: " + sig.error().Text());
  if (sig->size() != 64) return fail("signatur-Länge=" + std::to_string(sig->size()) + ", erwartet=64");

  if (!VerifyEd25519(*key, *payload, *sig)) {
    err << "verify-manifest: SIGNATUR UNGÜLTIG\n";
    return 1;
  }
  out << "OK\n";
  return 0;
}

}  // namespace karu
