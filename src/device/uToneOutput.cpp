#include "uToneOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <numbers>
#include <vector>

#include "kv_log.h"

namespace kv {

namespace {

constexpr unsigned kRate = 44100;
// The PCM's buffer: the longest tone fits with room to spare, and a tone starts at most this late.
constexpr unsigned kLatencyUs = 60000;
constexpr double kAmplitude = 0.5 * 32767;
constexpr int kFadeMs = 1;

// A sine burst whose first and last kFadeMs (at most a quarter each) rise and fall along a half
// cosine, so that it starts and ends without a click.
std::vector<int16_t> MakeTone(int frequencyHz, int durationMs) {
  const std::size_t frames = static_cast<std::size_t>(kRate) * static_cast<unsigned>(durationMs) / 1000;
  const std::size_t fade = std::min<std::size_t>(frames / 4, kRate * kFadeMs / 1000);
  std::vector<int16_t> samples(frames);
  const double step = 2 * std::numbers::pi * frequencyHz / kRate;
  for (std::size_t i = 0; i < frames; ++i) {
    double gain = 1;
    const std::size_t edge = std::min(i, frames - 1 - i);
    if (edge < fade)
      gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(edge) / static_cast<double>(fade));
    samples[i] =
        static_cast<int16_t>(std::lround(kAmplitude * gain * std::sin(step * static_cast<double>(i))));
  }
  return samples;
}

// The library's own messages to the standard error would only repeat, less readably, what the
// warning in the program's log says.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Brings the PCM back after an error of a write. A suspended device is resumed or started afresh
// at once: this never waits for the end of a suspension.
int Recover(snd_pcm_t* pcm, int err) {
  if (err == -ESTRPIPE) return snd_pcm_resume(pcm) == 0 ? 0 : snd_pcm_prepare(pcm);
  return snd_pcm_recover(pcm, err, /*silent=*/1);
}

}  // namespace

struct TToneOutput::TPcm {
  snd_pcm_t* Handle = nullptr;
  ~TPcm() {
    if (Handle) snd_pcm_close(Handle);
  }
};

TToneOutput::TToneOutput(std::string device, std::string toneLogFile)
    : FDevice(std::move(device)), FToneLogFile(std::move(toneLogFile)) {}

TToneOutput::~TToneOutput() = default;

std::string TToneOutput::ToneLogFromEnvironment() {
  const char* value = std::getenv(kToneLogVariable);
  return value ? value : "";
}

void TToneOutput::PlayTone(int frequencyHz, int durationMs) {
  WriteToneLog(frequencyHz, durationMs);
  if (!FSilent && durationMs > 0) Play(frequencyHz, durationMs);
}

void TToneOutput::WriteToneLog(int frequencyHz, int durationMs) {
  if (FToneLogFile.empty() || FToneLogFailed) return;
  if (!FToneLog) {
    FToneLog.reset(std::fopen(FToneLogFile.c_str(), "a"));
    if (!FToneLog) {
      FToneLogFailed = true;
      LogW("Журнал звуков недоступен: " + FToneLogFile + ": " + std::strerror(errno));
      return;
    }
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto msec =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  if (std::fprintf(FToneLog.get(), "%02d:%02d:%02d.%03d %d Hz %d ms\n", local.tm_hour, local.tm_min,
                   local.tm_sec, static_cast<int>(msec), frequencyHz, durationMs) < 0 ||
      std::fflush(FToneLog.get()) != 0) {
    FToneLogFailed = true;
    LogW("Журнал звуков недоступен: " + FToneLogFile + ": " + std::strerror(errno));
    FToneLog.reset();
  }
}

void TToneOutput::GoSilent(const std::string& reason) {
  FSilent = true;
  FPcm.reset();
  LogW("Звук недоступен: " + reason);
}

void TToneOutput::Play(int frequencyHz, int durationMs) {
  if (!FPcm) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsaError); });
    auto pcm = std::make_unique<TPcm>();
    // Non-blocking: a busy or full device makes a tone go missing rather than the caller wait.
    int err = snd_pcm_open(&pcm->Handle, FDevice.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
      pcm->Handle = nullptr;
      GoSilent(snd_strerror(err));
      return;
    }
    err = snd_pcm_set_params(pcm->Handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate,
                             /*soft_resample=*/1, kLatencyUs);
    // A tone is shorter than the buffer: it must start as soon as it is written, not when the
    // buffer is full as the default settings have it.
    snd_pcm_sw_params_t* sw = nullptr;
    if (err >= 0) err = snd_pcm_sw_params_malloc(&sw);
    if (err >= 0) {
      err = snd_pcm_sw_params_current(pcm->Handle, sw);
      if (err >= 0) err = snd_pcm_sw_params_set_start_threshold(pcm->Handle, sw, 1);
      if (err >= 0) err = snd_pcm_sw_params(pcm->Handle, sw);
      snd_pcm_sw_params_free(sw);
    }
    if (err < 0) {
      GoSilent(snd_strerror(err));
      return;
    }
    FPcm = std::move(pcm);
  }
  const std::vector<int16_t> samples = MakeTone(frequencyHz, durationMs);
  // The previous tone has run out long ago: the first write usually finds the stream underrun.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const snd_pcm_sframes_t written = snd_pcm_writei(FPcm->Handle, samples.data(), samples.size());
    if (written >= 0 || written == -EAGAIN) return;  // a short write drops the rest of the tone
    const int err = Recover(FPcm->Handle, static_cast<int>(written));
    if (err < 0) {
      GoSilent(snd_strerror(err));
      return;
    }
  }
}

}  // namespace kv
