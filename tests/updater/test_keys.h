/*
 * Loads a fixed Ed25519 test publisher from hex files in the source tree, or makes a throwaway
 * one, and signs data with libsodium detached signatures. The fixed key's seed is read as hex and
 * turned into bytes, from which libsodium derives the same key pair on every run. Its public half
 * is given as lowercase hex, for comparison with the key the build names. sign_file stores a raw
 * signature of a file's current content next to it as "<path>.sig".
 */
#pragma once
// The test publisher key (tests/updater/keys/) and signing helpers for the tests.
#include <sodium.h>

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace ombra_test {

// Reads the whole file in binary mode and throws when it cannot be opened, so a test fails loudly
// instead of going on with an empty key.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Strips only trailing LF, CR and spaces, so a hex file saved with a final newline still yields
// exactly its digits.
inline std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

inline std::string keys_dir() { return std::string(OMBRA_SOURCE_DIR) + "/tests/updater/keys"; }

// The test publisher's public key as the build setting writes it (64 hex digits).
inline std::string test_public_key_hex() { return trimmed(read_text(keys_dir() + "/test_publisher_ed25519.pub.hex")); }

// An Ed25519 secret key (libsodium's 64-byte form) with its public key in hex.
struct SigningKey {
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
  std::string public_hex;
};

// Two lowercase digits per byte, high nibble first; for example the byte 0xA5 becomes "a5".
inline std::string to_hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

inline SigningKey test_publisher_key() {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  const std::string seed_hex = trimmed(read_text(keys_dir() + "/test_publisher_ed25519.seed.hex"));
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  // The seed must have exactly two hex digits per seed byte; any other length throws before a key
  // is made.
  if (seed_hex.size() != seed.size() * 2) throw std::runtime_error("bad test seed");
  for (size_t i = 0; i < seed.size(); ++i)
    seed[i] = static_cast<unsigned char>(std::stoi(seed_hex.substr(2 * i, 2), nullptr, 16));
  SigningKey k;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pub{};
  // Deriving the key from a fixed seed gives the same key pair on every run, which lets the public
  // half be checked against the stored public key file.
  crypto_sign_seed_keypair(pub.data(), k.secret.data(), seed.data());
  k.public_hex = to_hex(pub.data(), pub.size());
  return k;
}

// A fresh key nobody trusts.
inline SigningKey random_key() {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  SigningKey k;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pub{};
  // Unlike the fixed key, this makes a new random pair on each call.
  crypto_sign_keypair(pub.data(), k.secret.data());
  k.public_hex = to_hex(pub.data(), pub.size());
  return k;
}

// The signature is crypto_sign_BYTES raw bytes, not hex, computed over the data exactly as given.
inline std::string signature_of(const std::string& data, const SigningKey& key) {
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), key.secret.data());
  return sig;
}

// Writes "<path>.sig" for the current content of `path`.
inline void sign_file(const std::string& path, const SigningKey& key) {
  const std::string sig = signature_of(read_text(path), key);
  // Truncates any earlier signature. It covers the content at the time of the call, so changing
  // the file afterwards makes the signature fail.
  std::ofstream(path + ".sig", std::ios::binary | std::ios::trunc) << sig;
}

}  // namespace ombra_test
