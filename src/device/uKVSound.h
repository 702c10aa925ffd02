#pragma once
// The live examination's sound: a click at every heart beat of the current rate, the alarm and the
// next-stage signal, played by the worker thread "Sound thread".
//
// Every 10 ms, while enabled, the thread plays the first that is due of
//   - the alarm (when the service signals are enabled): three 4000 Hz tones of 5 ms, 50 ms apart;
//   - the next stage (likewise): 3000 Hz for 10 ms, 50 ms of silence, 2000 Hz for 20 ms;
//   - the beat (when the beat is enabled and the rate is 1..250 per minute): 3100 Hz for 10 ms, once
//     the time of the next beat has passed; the next one is then due 60000 / rate ms (rounded) later.
// A signal clears its flag when played and holds the beats back for 3 s after it; the first beat
// comes no sooner than 3 s after creation. The thread waits for each tone's end before going on.
#include <cstdint>
#include <memory>
#include <mutex>

#include "uBkThread.h"
#include "uToneOutput.h"

namespace kv {

class TKVSound {
 public:
  static constexpr const char* kThreadName = "Sound thread";

  // Plays through ALSA's default PCM, and into the tone log named by KALVO_TONE_LOG when it is set
  // (see uToneOutput.h); silent, but still logging, on a machine without sound.
  TKVSound();
  // Plays into the given output and keeps time by the given clock (the tick count and a real sleep
  // when empty).
  explicit TKVSound(std::unique_ptr<IToneSink> sink, TDelay::TTickSource tick = {},
                    TDelay::TSleeper sleep = {});
  // Switches the beat and the signals off and ends the thread, waiting for a tone being played.
  ~TKVSound();
  TKVSound(const TKVSound&) = delete;
  TKVSound& operator=(const TKVSound&) = delete;

  // The heart rate, beats per minute; 0 at the start. Outside 1..250 there are no beat clicks.
  void SetChSS(int32_t value);
  int32_t GetChSS() const;
  // A pending alarm; cleared by the thread once it has been played.
  void SetAlarm(bool value);
  bool GetAlarm() const;
  // A pending next-stage signal; cleared by the thread once it has been played.
  void SetNextStage(bool value);
  bool GetNextStage() const;
  // Whether anything is played at all; false at the start.
  void SetEnabled(bool value);
  bool GetEnabled() const;
  // Whether the beat is clicked; true at the start.
  void SetChSSEnabled(bool value);
  bool GetChSSEnabled() const;
  // Whether the alarm and next-stage signals are played (they stay pending while not); true at the start.
  void SetServEnabled(bool value);
  bool GetServEnabled() const;

 private:
  void Tick();
  // Plays a tone and waits for its end.
  void Tone(int frequencyHz, int durationMs);
  template <typename T>
  T Read(const T& field) const {
    std::lock_guard lock(FLock);
    return field;
  }
  template <typename T>
  void Write(T& field, T value) {
    std::lock_guard lock(FLock);
    field = value;
  }

  mutable std::mutex FLock;
  int32_t FChSS = 0;
  bool FAlarm = false;
  bool FNextStage = false;
  bool FEnabled = false;
  bool FChSSEnabled = true;
  bool FServEnabled = true;

  // The thread's own.
  std::unique_ptr<IToneSink> FSink;
  TDelay::TTickSource FTick;
  TDelay::TSleeper FSleep;
  uint32_t FNextBeat = 0;

  std::unique_ptr<TBkThread> FThread;  // last: started when everything it uses is ready
};

}  // namespace kv
