#pragma once
// Short sine tones for the examination's sound signals: through an ALSA PCM when the machine has
// one, and into the tone log when one is asked for.
//
// The tone log is a text file with one line per tone, appended and flushed as the tone starts:
//   HH:MM:SS.zzz <frequency> Hz <duration> ms
// with the local time of day and its milliseconds, for example "14:03:27.045 3100 Hz 10 ms". It is
// written whether or not the tone is heard.
#include <cstdio>
#include <memory>
#include <string>

namespace kv {

// Where tones go. Used by one thread at a time.
class IToneSink {
 public:
  virtual ~IToneSink() = default;
  // Starts a tone and returns without waiting for its end; the caller waits as long as it needs.
  virtual void PlayTone(int frequencyHz, int durationMs) = 0;
};

// The variable that names the tone log file; unset or empty: no tone log.
inline constexpr const char* kToneLogVariable = "KALVO_TONE_LOG";

// Sine bursts with a short fade in and out, 16-bit mono at 44,100 Hz, through one ALSA PCM that is
// opened on the first tone and kept. A tone never waits for the device: what does not fit in the
// PCM's buffer is dropped. Without the PCM (it cannot be opened, or fails for good while in use)
// the output stays silent and says so once in the program's log as a warning; a tone log that
// cannot be written is reported the same way. Neither failure is thrown.
class TToneOutput : public IToneSink {
 public:
  // device: the ALSA PCM's name; toneLogFile: the tone log, empty for none.
  explicit TToneOutput(std::string device = "default", std::string toneLogFile = {});
  ~TToneOutput() override;
  TToneOutput(const TToneOutput&) = delete;
  TToneOutput& operator=(const TToneOutput&) = delete;

  // The tone log file named by KALVO_TONE_LOG, empty when none is named.
  static std::string ToneLogFromEnvironment();

  void PlayTone(int frequencyHz, int durationMs) override;
  // True once the output has given up the device (tones are then only logged).
  bool IsSilent() const { return FSilent; }

 private:
  struct TPcm;
  void WriteToneLog(int frequencyHz, int durationMs);
  void Play(int frequencyHz, int durationMs);
  void GoSilent(const std::string& reason);

  std::string FDevice;
  std::string FToneLogFile;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> FToneLog{nullptr, &std::fclose};
  bool FToneLogFailed = false;
  std::unique_ptr<TPcm> FPcm;
  bool FSilent = false;
};

}  // namespace kv
