/*
 * Speaks text through espeak-ng and waits until it has been heard. The first voice made starts the
 * synthesizer for the whole process, and later voices share it.
 */
#include "platform/desktop/Speech.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

#include "platform/rtl/Unicode.h"

namespace {

class TSynthesizerVoice : public TSpeechVoice {
public:
  TSynthesizerVoice() {
    // The synthesizer is one per process: it is started once and kept.
    static std::once_flag once;
    static int rate = -1;
    // Gives the sample rate, or a negative value on failure. A failed start isn't tried again:
    // each later constructor throws too.
    std::call_once(once, [] { rate = espeak_Initialize(AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, 0); });
    if (rate <= 0) throw ESpeechError("The speech synthesizer could not be started.");
  }
  void Speak(const WideString& Text) override {
    const AnsiString utf8 = UTF8Encode(Text);
    // The size counts the terminating NUL.
    const espeak_ERROR e =
        espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    if (e != EE_OK) throw ESpeechError("The speech synthesizer could not speak the text.");
    espeak_Synchronize();
  }
};

}  // namespace

std::unique_ptr<TSpeechVoice> NewSynthesizerVoice() { return std::make_unique<TSynthesizerVoice>(); }
