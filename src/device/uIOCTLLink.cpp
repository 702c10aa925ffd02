/*
 * Builds and parses the frames of the socket protocol between the host transport and the device
 * end, and finds the folder that holds the device sockets. Every integer goes through PutU32 and
 * GetU32 in little-endian order. Each Encode writes the magic, the header fields and then the
 * payload. Each Decode checks the magic, the exact frame length and the payload limit before
 * filling its output.
 */
#include "uIOCTLLink.h"

#include <cstdlib>

#include "kv_config.h"
#include "uIOCTL.h"

namespace kv::usblink {

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// Assembles from the last byte down, so bytes 01 02 03 04 give 0x04030201; bytes must point at
// four readable bytes.
uint32_t GetU32(const char* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

std::string EncodeHello(uint32_t status) {
  std::string out;
  PutU32(out, kHelloMagic);
  PutU32(out, status);
  return out;
}

std::string EncodeRequest(const TRequest& request) {
  std::string out;
  PutU32(out, kRequestMagic);
  PutU32(out, request.Seq);
  PutU32(out, request.Code);
  PutU32(out, request.OutputSize);
  PutU32(out, static_cast<uint32_t>(request.Input.size()));
  out += request.Input;
  return out;
}

std::string EncodeAnswer(const TAnswer& answer) {
  std::string out;
  PutU32(out, kAnswerMagic);
  PutU32(out, answer.Seq);
  PutU32(out, answer.Status);
  PutU32(out, static_cast<uint32_t>(answer.Output.size()));
  out += answer.Output;
  return out;
}

bool DecodeHello(const std::string& frame, uint32_t& status) {
  if (frame.size() != 8 || GetU32(frame.data()) != kHelloMagic) return false;
  status = GetU32(frame.data() + 4);
  return true;
}

bool DecodeRequest(const std::string& frame, TRequest& request) {
  // inputSize is checked against kMaxPayload before 20u + inputSize is formed, so that sum cannot
  // wrap around. The request is untouched when the frame is rejected here, but may already be
  // partly filled when only OutputSize is too large.
  if (frame.size() < 20 || GetU32(frame.data()) != kRequestMagic) return false;
  const uint32_t inputSize = GetU32(frame.data() + 16);
  if (inputSize > kMaxPayload || frame.size() != 20u + inputSize) return false;
  request.Seq = GetU32(frame.data() + 4);
  request.Code = GetU32(frame.data() + 8);
  request.OutputSize = GetU32(frame.data() + 12);
  if (request.OutputSize > kMaxPayload) return false;
  request.Input.assign(frame, 20, inputSize);
  return true;
}

bool DecodeAnswer(const std::string& frame, TAnswer& answer) {
  if (frame.size() < 16 || GetU32(frame.data()) != kAnswerMagic) return false;
  const uint32_t outputSize = GetU32(frame.data() + 12);
  if (outputSize > kMaxPayload || frame.size() != 16u + outputSize) return false;
  answer.Seq = GetU32(frame.data() + 4);
  answer.Status = GetU32(frame.data() + 8);
  answer.Output.assign(frame, 16, outputSize);
  return true;
}

std::string DeviceFolder() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment is not changed while devices are used
  if (const char* env = std::getenv(kFolderVariable); env && *env) return env;
  if (gKVConfig) {
    const std::string configured = gKVConfig->ReadString("OPTIONS", kFolderKey, "");
    if (!configured.empty()) return configured;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/kalvo-usb";
  return "/tmp/kalvo-usb";
}

std::string EndpointPath(const std::string& folder, int number) {
  return folder + "/" + DeviceObjectName(number);
}

}  // namespace kv::usblink
