#!/usr/bin/env bash
# Makes a throwaway certificate authority and a server certificate for 127.0.0.1 and
# localhost, for the local HTTPS test service.
#
#   make_cert.sh <dir>
#
# Writes into <dir>: ca.pem (the authority's certificate: give it to the client as the
# extra trusted CA), leaf.pem and leaf.key (the server's certificate and key). The keys are
# P-256, valid for two days, and mean nothing outside the test that made them.
set -euo pipefail
dir=${1:?usage: make_cert.sh <dir>}
mkdir -p "$dir"
cd "$dir"
umask 077

openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout ca.key -out ca.pem -days 2 -subj "/CN=Ombravista throwaway test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout leaf.key -out leaf.csr -subj "/CN=localhost" 2>/dev/null

cat > leaf.ext <<'EXT'
subjectAltName=IP:127.0.0.1,DNS:localhost
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
EXT
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
  -out leaf.pem -days 2 -extfile leaf.ext 2>/dev/null

rm -f leaf.csr leaf.ext ca.srl
chmod 0644 ca.pem leaf.pem
