#include "kit/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "kit/regularfile.h"

struct SoundSample {
    Mix_Chunk* chunk = nullptr;
};

namespace {

struct FileCallbacks {
    SoundFileOpen open = nullptr;
    SoundFileClose close = nullptr;
    SoundFileRead read = nullptr;
    SoundFileSeek seek = nullptr;
    SoundFileTell tell = nullptr;
};

struct State {
    SoundOutput output = SoundOutput::System;
    int driver = kSoundDefaultDriver;
    SoundMixer mixer = SoundMixer::Auto;
    FileCallbacks files;
    bool audioUp = false;
    bool started = false;
    // The device the mixer opened; 0 when SDL does not report one.
    SDL_AudioDeviceID device = 0;
    int lastError = kSoundOk;
    // By regularFileKey: each file is decoded once, its sample shared, whatever name
    // it is given by.
    std::map<std::string, SoundSample*> samples;
};

State state;

int fail(int code)
{
    state.lastError = code;
    return code;
}

// The audio system stays up from the first driver count to soundClose.
bool bringAudioUp()
{
    // SDL would otherwise take SIGINT and SIGTERM for its own event queue, which the
    // player never reads: it could then be ended by nothing but Escape or SIGKILL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!state.audioUp && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        state.audioUp = true;
    }
    return state.audioUp;
}

int toStdioOrigin(int whence)
{
    switch (whence) {
    case RW_SEEK_CUR: return SEEK_CUR;
    case RW_SEEK_END: return SEEK_END;
    default: return SEEK_SET;
    }
}

const FileCallbacks& callbacksOf(SDL_RWops* rw)
{
    return *static_cast<const FileCallbacks*>(rw->hidden.unknown.data2);
}

Sint64 callbackSeek(SDL_RWops* rw, Sint64 offset, int whence)
{
    const FileCallbacks& files = callbacksOf(rw);
    void* handle = rw->hidden.unknown.data1;
    const signed char origin = static_cast<signed char>(toStdioOrigin(whence));
    if (files.seek(handle, static_cast<int>(offset), origin) != 0) {
        return SDL_SetError("seek failed");
    }
    return files.tell(handle);
}

Sint64 callbackSize(SDL_RWops* rw)
{
    const FileCallbacks& files = callbacksOf(rw);
    void* handle = rw->hidden.unknown.data1;
    const int here = files.tell(handle);
    const Sint64 end = callbackSeek(rw, 0, RW_SEEK_END);
    files.seek(handle, here, SEEK_SET);
    return end;
}

size_t callbackRead(SDL_RWops* rw, void* buffer, size_t size, size_t count)
{
    if (size == 0) {
        return 0;
    }
    const FileCallbacks& files = callbacksOf(rw);
    const int got = files.read(buffer, static_cast<int>(size * count), rw->hidden.unknown.data1);
    return got > 0 ? static_cast<size_t>(got) / size : 0;
}

size_t callbackWrite(SDL_RWops*, const void*, size_t, size_t)
{
    SDL_SetError("sample files are read-only");
    return 0;
}

int callbackClose(SDL_RWops* rw)
{
    callbacksOf(rw).close(rw->hidden.unknown.data1);
    SDL_FreeRW(rw);
    return 0;
}

// Null when the file cannot be opened; closing the stream closes the file.
SDL_RWops* openThroughCallbacks(const char* name)
{
    const FileCallbacks& files = state.files;
    if (files.open == nullptr || files.close == nullptr || files.read == nullptr ||
        files.seek == nullptr || files.tell == nullptr) {
        // Regular files only, as through the callbacks; the stream closes the file.
        FILE* file = openRegularFile(name, "rb");
        SDL_RWops* rw = file != nullptr ? SDL_RWFromFP(file, SDL_TRUE) : nullptr;
        if (file != nullptr && rw == nullptr) {
            std::fclose(file);
        }
        return rw;
    }
    void* handle = files.open(name);
    if (handle == nullptr) {
        return nullptr;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr) {
        files.close(handle);
        return nullptr;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = callbackSize;
    rw->seek = callbackSeek;
    rw->read = callbackRead;
    rw->write = callbackWrite;
    rw->close = callbackClose;
    rw->hidden.unknown.data1 = handle;
    rw->hidden.unknown.data2 = const_cast<FileCallbacks*>(&state.files);
    return rw;
}

int chunkFrames(SoundMixer mixer)
{
    return mixer == SoundMixer::LowLatency ? 256 : 1024;
}

// The mixer does not say which device it opened. This layer opens the process's only
// one, so it is the device SDL reports as not stopped; SDL numbers devices from 1.
SDL_AudioDeviceID openedDevice()
{
    // More than SDL keeps open at once.
    constexpr SDL_AudioDeviceID kMostDevices = 64;
    for (SDL_AudioDeviceID id = 1; id <= kMostDevices; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) {
            return id;
        }
    }
    return 0;
}

}  // namespace

float soundVersion()
{
    return kSoundVersion;
}

void soundSetOutput(SoundOutput output)
{
    if (state.started) {
        fail(kSoundErrorBusy);
        return;
    }
    state.output = output;
}

void soundSetFileCallbacks(SoundFileOpen open, SoundFileClose close, SoundFileRead read,
                           SoundFileSeek seek, SoundFileTell tell)
{
    state.files = FileCallbacks{open, close, read, seek, tell};
}

int soundDriverCount()
{
    if (state.output == SoundOutput::Silent || !bringAudioUp()) {
        return 0;
    }
    const int count = SDL_GetNumAudioDevices(0);
    return count > 0 ? count : 0;
}

void soundSetDriver(int driver)
{
    if (state.started) {
        fail(kSoundErrorBusy);
        return;
    }
    if (driver < kSoundDefaultDriver) {
        fail(kSoundErrorInvalidParameter);
        return;
    }
    state.driver = driver;
}

void soundSetMixer(SoundMixer mixer)
{
    if (state.started) {
        fail(kSoundErrorBusy);
        return;
    }
    state.mixer = mixer;
}

bool soundStart(int mixRate, int channels)
{
    if (state.started) {
        fail(kSoundErrorBusy);
        return false;
    }
    if (mixRate <= 0 || channels <= 0) {
        fail(kSoundErrorInvalidParameter);
        return false;
    }
    const int count = soundDriverCount();
    if (count == 0 || count <= state.driver) {
        fail(kSoundErrorInit);
        return false;
    }
    // Copied: the name belongs to SDL and goes stale when devices are listed again.
    // No name opens the default device.
    const char* listed =
        state.driver == kSoundDefaultDriver ? nullptr : SDL_GetAudioDeviceName(state.driver, 0);
    const std::string device = listed != nullptr ? listed : "";
    // Formats whose decoder is missing fail later, at load, as an unknown format.
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC);
    if (Mix_OpenAudioDevice(mixRate, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS,
                            chunkFrames(state.mixer), device.empty() ? nullptr : device.c_str(),
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE |
                                SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        Mix_Quit();
        fail(kSoundErrorInit);
        return false;
    }
    Mix_AllocateChannels(channels);
    state.device = openedDevice();
    state.started = true;
    return true;
}

SoundSample* soundLoadSample(const char* name)
{
    if (!state.started) {
        fail(kSoundErrorNotStarted);
        return nullptr;
    }
    if (name == nullptr) {
        fail(kSoundErrorInvalidParameter);
        return nullptr;
    }
    // A chunk plays on any number of channels at once, so one decoding serves all.
    const std::string key = regularFileKey(name);
    const auto held = state.samples.find(key);
    if (held != state.samples.end()) {
        return held->second;
    }
    SDL_RWops* rw = openThroughCallbacks(name);
    if (rw == nullptr) {
        fail(kSoundErrorFileNotFound);
        return nullptr;
    }
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (chunk == nullptr) {
        // The mixer tells bytes that no decoder recognises, and memory it could not
        // get, only by its message.
        const char* message = Mix_GetError();
        if (std::strncmp(message, "Out of memory", 13) == 0) {
            fail(kSoundErrorMemory);
        } else if (std::strncmp(message, "Unrecognized", 12) == 0) {
            fail(kSoundErrorFileFormat);
        } else {
            fail(kSoundErrorFileBad);
        }
        return nullptr;
    }
    SoundSample* sample = new (std::nothrow) SoundSample{chunk};
    if (sample == nullptr) {
        Mix_FreeChunk(chunk);
        fail(kSoundErrorMemory);
        return nullptr;
    }
    state.samples.emplace(key, sample);
    return sample;
}

int soundPlay(SoundSample* sample)
{
    if (!state.started) {
        fail(kSoundErrorNotStarted);
        return -1;
    }
    if (sample == nullptr) {
        fail(kSoundErrorInvalidParameter);
        return -1;
    }
    const int channel = Mix_PlayChannel(-1, sample->chunk, 0);
    if (channel < 0) {
        const bool full = Mix_Playing(-1) >= Mix_AllocateChannels(-1);
        fail(full ? kSoundErrorNoFreeChannel : kSoundErrorPlay);
    }
    return channel;
}

int soundChannelsPlaying()
{
    return state.started ? Mix_Playing(-1) : 0;
}

void soundHoldMixing(bool held)
{
    if (!state.started) {
        fail(kSoundErrorNotStarted);
        return;
    }
    // A paused device calls no mixing until it is resumed, and pausing waits for the
    // mixing under way, so nothing moves on once this returns.
    SDL_PauseAudioDevice(state.device, held ? 1 : 0);
}

int soundLastError()
{
    return state.lastError;
}

const char* soundErrorText(int code)
{
    static const char* const kTexts[] = {
        "No errors",
        "Cannot change this after the sound output has started",
        "The sound output has not been started",
        "Error starting the sound output",
        "The sound device is in use by another program",
        "Playing the sound failed",
        "The sound device does not support 16-bit stereo output",
        "The sound device cannot be shared with other programs",
        "Error creating a sound buffer",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory",
        "This version of the file format is not supported",
        "An invalid parameter was passed",
        "3D sound is not supported on this output",
        "Environment effects are not supported on this output",
        "Advanced environment effects are not supported on this output",
        "No free channel",
        "Recording not supported on this device",
    };
    constexpr int count = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
    return code >= 0 && code < count ? kTexts[code] : "Unknown error";
}

void soundClose()
{
    if (state.started) {
        Mix_HaltChannel(-1);
        for (const auto& [name, sample] : state.samples) {
            Mix_FreeChunk(sample->chunk);
            delete sample;
        }
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (state.audioUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state = State{};
}
