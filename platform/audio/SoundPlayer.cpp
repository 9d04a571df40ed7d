/*
 * Plays sound files on background threads. The calling thread checks the file, opens the device
 * and passes both handles to a new thread, which copies blocks of 16-bit frames from the decoder
 * to ALSA until the file ends, a stop is requested or the device fails. A mutex guards the list of
 * threads, while the stop flag and the frame counter are atomics that the playing threads use
 * without it. A thread that ends raises its own flag and stays listed until the next start reaps
 * it or a wait joins it.
 */
#include "platform/audio/SoundPlayer.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The sound library prints its complaints (no card, no such device) on
// standard error; a missing device is reported through the result instead.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void InstallQuietErrors() {
  // ALSA keeps one error handler per process, so a single installation serves all players, even
  // when several are constructed at once on different threads.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
}

constexpr snd_pcm_uframes_t ChunkFrames = 1024;
// Latency of the device's buffer, in microseconds.
constexpr unsigned int BufferLatency = 200000;

struct TPlaying {
  std::thread Thread;
  // Shared with the thread's lambda, so the flag keeps its address while the vector moves or
  // erases entries.
  std::shared_ptr<std::atomic<bool>> Done;
};

}  // namespace

struct TSoundPlayer::TState {
  AnsiString Device;
  mutable std::mutex Lock;
  std::vector<TPlaying> Sounds;
  std::atomic<bool> Stop{false};
  std::atomic<UInt64> Frames{0};

  // Joins the threads that have ended; the lock is held.
  void Reap() {
    for (auto it = Sounds.begin(); it != Sounds.end();) {
      if (it->Done->load()) {
        it->Thread.join();
        it = Sounds.erase(it);
      } else {
        ++it;
      }
    }
  }
};

namespace {

// Takes over both handles and closes them on every way out. Stop and Frames belong to the player's
// state, which must outlive the call.
void Play(SNDFILE* File, snd_pcm_t* Pcm, Integer Channels, std::atomic<bool>& Stop, std::atomic<UInt64>& Frames) {
  std::vector<short> buffer(ChunkFrames * static_cast<size_t>(Channels));
  bool failed = false;
  while (!Stop.load() && !failed) {
    const sf_count_t read = sf_readf_short(File, buffer.data(), static_cast<sf_count_t>(ChunkFrames));
    if (read <= 0) break;
    const short* at = buffer.data();
    snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(read);
    while (left > 0 && !Stop.load()) {
      snd_pcm_sframes_t written = snd_pcm_writei(Pcm, at, left);
      // A recovered underrun gives 0, so nothing advances and the same frames are offered again;
      // an error that cannot be recovered stays negative and ends the sound.
      if (written < 0) written = snd_pcm_recover(Pcm, static_cast<int>(written), 1);
      if (written < 0) {
        failed = true;
        break;
      }
      // The device may take fewer frames than offered. Frames are counted per channel group: 300
      // stereo frames move the pointer by 600 samples.
      left -= static_cast<snd_pcm_uframes_t>(written);
      at += static_cast<size_t>(written) * static_cast<size_t>(Channels);
      Frames += static_cast<UInt64>(written);
    }
  }
  // Dropping discards what is still queued, so a stop is heard promptly; draining lets the queued
  // tail play out.
  if (Stop.load() || failed)
    snd_pcm_drop(Pcm);
  else
    snd_pcm_drain(Pcm);
  snd_pcm_close(Pcm);
  sf_close(File);
}

}  // namespace

TSoundPlayer::TSoundPlayer(const AnsiString& Device) : F(std::make_unique<TState>()) {
  F->Device = Device;
  InstallQuietErrors();
}

TSoundPlayer::~TSoundPlayer() { StopAll(); }

TSoundResult TSoundPlayer::PlayAsync(const AnsiString& FileName) {
  struct stat info {};
  if (FileName.empty() || ::stat(FileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return TSoundResult::MissingFile;
  SF_INFO format{};
  SNDFILE* file = sf_open(FileName.c_str(), SFM_READ, &format);
  if (file == nullptr) return TSoundResult::UnreadableFile;
  if (format.channels < 1 || format.channels > 8 || format.samplerate <= 0 || format.frames <= 0) {
    sf_close(file);
    return TSoundResult::UnreadableFile;
  }
  snd_pcm_t* pcm = nullptr;
  // Opened without waiting, so that a device held by another program does
  // not hold the caller; the writes then wait as usual.
  if (snd_pcm_open(&pcm, F->Device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    sf_close(file);
    return TSoundResult::NoDevice;
  }
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned int>(format.channels), static_cast<unsigned int>(format.samplerate), 1,
                         BufferLatency) < 0) {
    snd_pcm_close(pcm);
    sf_close(file);
    return TSoundResult::NoDevice;
  }
  std::lock_guard<std::mutex> guard(F->Lock);
  F->Reap();
  // An earlier StopAll leaves the flag set, and the new thread would then end before its first
  // block.
  F->Stop = false;
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread uses the state by plain pointer; this holds because the destructor joins the listed
  // threads before the state is freed.
  TState* state = F.get();
  const Integer channels = format.channels;
  F->Sounds.push_back({std::thread([=] {
                         Play(file, pcm, channels, state->Stop, state->Frames);
                         done->store(true);
                       }),
                       done});
  return TSoundResult::Playing;
}

void TSoundPlayer::WaitAll() {
  std::vector<TPlaying> sounds;
  {
    // The list is taken under the lock but joined outside it, so a long sound does not block other
    // callers.
    std::lock_guard<std::mutex> guard(F->Lock);
    sounds.swap(F->Sounds);
  }
  for (TPlaying& sound : sounds) sound.Thread.join();
}

void TSoundPlayer::StopAll() {
  F->Stop = true;
  WaitAll();
}

Integer TSoundPlayer::Playing() const {
  std::lock_guard<std::mutex> guard(F->Lock);
  Integer count = 0;
  for (const TPlaying& sound : F->Sounds)
    if (!sound.Done->load()) ++count;
  return count;
}

UInt64 TSoundPlayer::FramesPlayed() const { return F->Frames.load(); }
