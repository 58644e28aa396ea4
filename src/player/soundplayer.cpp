/*
 * Plugs C standard file I/O into the sound layer, checks and starts the layer, loads each sound,
 * and starts every loaded sound once as movie time passes its start. initSound comes first;
 * stopSounds closes the layer and clears each sample, after which updateSounds skips every sound.
 */
#include "player/soundplayer.h"

#include <cstdio>

#include "kit/fatal.h"
#include "kit/regularfile.h"
#include "kit/sound.h"
#include "movie/timeditems.h"

namespace {

// The layer interface this player is written against.
constexpr float kExpectedSoundVersion = 3.22f;
// Output rate in samples per second and the channel count, both handed to soundStart.
constexpr int kMixRate = 44100;
constexpr int kChannels = 64;

// Prints the layer's text for its last error and ends the process with exit code 1.
[[noreturn]] void soundFailure()
{
    fatalExit(stdout, 1, "Error!\n%s\n", soundErrorText(soundLastError()));
}

FILE* fileOf(void* handle)
{
    return static_cast<FILE*>(handle);
}

}  // namespace

void* soundFileOpen(const char* name)
{
    return openRegularFile(name, "rb");
}

void soundFileClose(void* handle)
{
    std::fclose(fileOf(handle));
}

// Reads items of one byte, so the count returned is in bytes, short at end of file or on error.
int soundFileRead(void* buffer, int size, void* handle)
{
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(size), fileOf(handle)));
}

int soundFileSeek(void* handle, int position, signed char mode)
{
    return std::fseek(fileOf(handle), position, mode);
}

int soundFileTell(void* handle)
{
    return static_cast<int>(std::ftell(fileOf(handle)));
}

void orderCallback()
{
    std::printf("\nOrder Callback\n");
}

void loadSound(Sound& sound)
{
    const LoadingFile loading(sound.filename.c_str());
    sound.sample = soundLoadSample(sound.filename.c_str());
    if (sound.sample == nullptr) {
        // Lack of memory ends through outOfMemoryExit; any other failure ends with the layer's
        // error text.
        if (soundLastError() == kSoundErrorMemory) {
            outOfMemoryExit();
        }
        soundFailure();
    }
}

void playSound(Sound& sound)
{
    soundPlay(sound.sample);
    sound.played = true;
}

void initSound(const std::vector<Sound*>& sounds)
{
    if (soundVersion() != kExpectedSoundVersion) {
        fatalExit(stdout, 1,
                  "Error : You are using the wrong DLL version!  You should be using FMOD %.02f\n",
                  kExpectedSoundVersion);
    }
    soundSetOutput(SoundOutput::System);
    soundSetFileCallbacks(soundFileOpen, soundFileClose, soundFileRead, soundFileSeek,
                          soundFileTell);
    // With no audio device nothing is loaded and the layer is not started.
    if (soundDriverCount() == 0) {
        return;
    }
    // The device the user's desktop settings choose, not the first one listed.
    soundSetDriver(kSoundDefaultDriver);
    soundSetMixer(SoundMixer::Auto);
    if (!soundStart(kMixRate, kChannels)) {
        soundFailure();
    }
    for (Sound* sound : sounds) {
        loadSound(*sound);
    }
}

void stopSounds(const std::vector<Sound*>& sounds)
{
    soundClose();
    for (Sound* sound : sounds) {
        sound->sample = nullptr;
    }
}

void updateSounds(const std::vector<Sound*>& sounds, float t)
{
    for (Sound* sound : sounds) {
        // Strictly before t: with starttime 2.0 a frame at t = 2.0 does not start it, while one at
        // 2.03 does; played keeps it from starting twice.
        if (!sound->played && sound->sample != nullptr && sound->starttime < t) {
            playSound(*sound);
        }
    }
}
