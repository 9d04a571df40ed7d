# Sourced by the scripts that start test servers: a throw-away certificate
# authority and, signed by it, a server certificate.
#
# make_test_certificates FOLDER ALTNAMES writes FOLDER/ca.pem (the
# authority's certificate), FOLDER/server.pem and FOLDER/server.key, valid
# for two days for the subjectAltName list ALTNAMES (e.g. "DNS:localhost").
# The authority's key is deleted at once, so nothing else can be signed.
make_test_certificates() {
  local dir=$1 altnames=$2
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Vellumix test authority" -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$altnames" >"$dir/ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/ext" -out "$dir/server.pem" 2>/dev/null
  rm -f "$dir/ca.key" "$dir/server.csr"
}
