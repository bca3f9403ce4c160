/*
 * Verifies an installer file against a detached Ed25519 signature with libsodium.
 * parse_ed25519_public_key turns hexadecimal text into the key bytes. verify_file_signature
 * initialises libsodium, checks the installer's type, owner and permissions on the open
 * descriptor, reads the signature with a size bound, then reads the whole installer and verifies
 * it. Each failure comes back as a sentence naming the step that failed.
 */
#include "platform/signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <fmt/format.h>
#include <cstdio>
#include <cstdlib>

#include "platform/fd.h"
#include "platform/os_error.h"

namespace platform {
namespace {

constexpr std::size_t kSignatureSize = crypto_sign_BYTES;  // 64

void ensure_sodium() {
  // sodium_init is safe to call from several threads and more than once.
  if (sodium_init() < 0) {
    std::fputs("libsodium could not be initialised\n", stderr);
    std::fflush(nullptr);
    // Verification cannot go on without libsodium, so the process ends at once after flushing
    // every output stream.
    std::_Exit(101);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<Ed25519PublicKey, std::string> parse_ed25519_public_key(std::string_view hex) {
  Ed25519PublicKey key{};
  // Each key byte takes two digits, so the text must be exactly twice the key's size; checking
  // this first lets the loop index two characters per byte without further bounds checks.
  if (hex.size() != key.size() * 2) {
    return std::unexpected(
        fmt::format("the public key must be {} hexadecimal digits, not {} characters", key.size() * 2, hex.size()));
  }
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = hex_value(hex[2 * i]);
    const int lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::unexpected("the public key holds a character that is not a hexadecimal digit");
    // High digit first: "a5" gives 10*16 + 5 = 165.
    key[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return key;
}

std::expected<void, std::string> verify_file_signature(const std::string& path, const std::string& signature_path,
                                                       const Ed25519PublicKey& key) {
  ensure_sodium();

  // O_NOFOLLOW refuses a symbolic link at the installer path, and the checks below use fstat on
  // this same descriptor that is later read, so the file checked is the file verified.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return std::unexpected(fmt::format("cannot open the installer: {}", last_os_error_text()));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0)
    return std::unexpected(fmt::format("cannot open the installer: {}", last_os_error_text()));
  if (!S_ISREG(st.st_mode)) return std::unexpected("the installer is not a regular file");
  if (st.st_uid != ::geteuid()) return std::unexpected("the installer is not owned by the current user");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::unexpected("the installer is writable by other users");

  UniqueFd sig_file(::open(signature_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (sig_file.get() < 0) return std::unexpected(fmt::format("cannot open the signature: {}", last_os_error_text()));
  // One byte more than a signature has tells a longer file apart.
  auto signature = read_to_end(sig_file.get(), kSignatureSize + 1, kSignatureSize + 1);
  if (!signature) return std::unexpected(fmt::format("cannot read the signature: {}", signature.error().message));
  // A read capped at 65 bytes that returns 65 means the file is longer than a signature, and fewer
  // than 64 means it is too short; only exactly 64 passes.
  if (signature->size() != kSignatureSize) {
    return std::unexpected(fmt::format("the signature is malformed (it must be {} bytes)", kSignatureSize));
  }

  // Ed25519 hashes the message twice, so the whole file is needed in memory at once.
  // The reported size is only a hint for the buffer: the file is read to its end.
  auto content = read_to_end(file.get(), static_cast<std::size_t>(st.st_size));
  if (!content) return std::unexpected(fmt::format("cannot read the installer: {}", content.error().message));

  const auto* message = reinterpret_cast<const unsigned char*>(content->data());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()), message, content->size(),
                                  key.data()) != 0) {
    return std::unexpected("the signature does not match the publisher's key");
  }
  return {};
}

}  // namespace platform
