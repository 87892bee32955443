#!/usr/bin/env bash
# The statically linked agent may load only these shared libraries: the C library, OpenSSL and
# the libraries libcurl needs for HTTP/2, compression and host names. Anything else (libcurl's
# shared build with its LDAP, SSH and Kerberos libraries, the C++ runtime, libm) adds resident
# memory to every agent process.
set -euo pipefail
agent=$1
allowed='^(libc\.so\.6|ld-linux-x86-64\.so\.2|libssl\.so\.3|libcrypto\.so\.3|libnghttp2\.so\.14|libidn2\.so\.0|libpsl\.so\.5|libzstd\.so\.1|libbrotlidec\.so\.1|libz\.so\.1)$'
needed=$(readelf -d "$agent" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "no NEEDED entries read from $agent" >&2; exit 1; }
extra=$(grep -Ev "$allowed" <<<"$needed" || true)
if [ -n "$extra" ]; then
  echo "the agent loads libraries it should not:" >&2
  echo "$extra" >&2
  exit 1
fi
echo "linked shared libraries: $(tr '\n' ' ' <<<"$needed")"
