#include "sftp/KnownHosts.h"

#include <cstdint>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/WorkingFolder.h"

namespace pellora {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A length-prefixed string of the SSH wire format at `at`, which moves past it.
std::optional<std::string_view> WireString(std::string_view data, std::size_t& at) {
  if (data.size() < at + 4) return std::nullopt;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(data[at + i]);
  at += 4;
  if (data.size() - at < size) return std::nullopt;
  std::string_view text = data.substr(at, size);
  at += size;
  return text;
}

}  // namespace

std::filesystem::path KnownHostsPath() { return WorkingFile("known_hosts"); }

std::filesystem::path UserKnownHostsPath() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::filesystem::path(home) / ".ssh" / "known_hosts";
}

std::string KnownHostName(const std::string& host, int port) {
  return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

std::optional<std::string> KeyBlobType(std::string_view blob) {
  std::size_t at = 0;
  auto type = WireString(blob, at);
  if (!type || type->empty()) return std::nullopt;
  return std::string(*type);
}

std::string Base64(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[n >> 18 & 63];
    text += kAlphabet[n >> 12 & 63];
    text += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return text;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  bool padding = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const char* at = c ? std::char_traits<char>::find(kAlphabet, 64, c) : nullptr;
    if (!at || padding) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(at - kAlphabet);
    if (++count % 4 == 0) {
      bytes += static_cast<char>(bits >> 16 & 255);
      bytes += static_cast<char>(bits >> 8 & 255);
      bytes += static_cast<char>(bits & 255);
      bits = 0;
    }
  }
  if (count % 4 == 1) return std::nullopt;
  if (count % 4 == 2) bytes += static_cast<char>(bits >> 4 & 255);
  if (count % 4 == 3) {
    bytes += static_cast<char>(bits >> 10 & 255);
    bytes += static_cast<char>(bits >> 2 & 255);
  }
  return bytes;
}

bool AddKnownHost(const std::filesystem::path& file, const std::string& name, std::string_view blob) {
  const std::optional<std::string> type = KeyBlobType(blob);
  if (!type) return false;
  std::string text;
  ReadWholeFile(file, text);
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += name + " " + *type + " " + Base64(blob) + "\n";
  return WriteFileAtomic(file, text, 0600);
}

bool KeyFileEncrypted(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
  const std::size_t begin = text.find(kBegin);
  if (begin == std::string_view::npos)
    return text.find("ENCRYPTED") != std::string_view::npos && text.find("-----BEGIN ") != std::string_view::npos;
  const std::size_t from = begin + kBegin.size();
  const std::size_t end = text.find(kEnd, from);
  const std::optional<std::string> body = FromBase64(text.substr(from, end == std::string_view::npos ? 0 : end - from));
  constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
  if (!body || body->compare(0, kMagic.size(), kMagic) != 0) return false;
  std::size_t at = kMagic.size();
  const std::optional<std::string_view> cipher = WireString(*body, at);
  return cipher && *cipher != "none";
}

}  // namespace pellora
