// Sound output: a handful of plain functions over an opaque sample handle. It knows
// nothing of movies.
//
// Set-up goes in this order: choose the output and the file callbacks, count the
// drivers, choose a driver and a mixer, start. Samples are decoded whole into memory
// when loaded and mixed on the audio thread while they play. A failing call leaves
// its code for soundLastError.
#pragma once

// Interface version of this layer; the player checks it before anything else.
constexpr float kSoundVersion = 3.22f;

struct SoundSample;

// Failure codes, in the order of soundErrorText's table.
enum SoundError : int {
    kSoundOk = 0,
    kSoundErrorBusy = 1,
    kSoundErrorNotStarted = 2,
    kSoundErrorInit = 3,
    kSoundErrorDeviceInUse = 4,
    kSoundErrorPlay = 5,
    kSoundErrorOutputFormat = 6,
    kSoundErrorSharing = 7,
    kSoundErrorBuffer = 8,
    kSoundErrorFileNotFound = 9,
    kSoundErrorFileFormat = 10,
    kSoundErrorFileBad = 11,
    kSoundErrorMemory = 12,
    kSoundErrorFileVersion = 13,
    kSoundErrorInvalidParameter = 14,
    kSoundErrorNo3D = 15,
    kSoundErrorNoEffects = 16,
    kSoundErrorNoAdvancedEffects = 17,
    kSoundErrorNoFreeChannel = 18,
    kSoundErrorNoRecording = 19,
};

// The driver number of the system's default output device, the one the user's desktop
// settings choose (the sound server's default sink), which need not be the first listed.
constexpr int kSoundDefaultDriver = -1;

// Silent has no driver, so a program that asks for it plays nothing.
enum class SoundOutput : int { Silent = 0, System = 2 };
// LowLatency mixes in short blocks: quicker starts, more wake-ups of the audio thread.
enum class SoundMixer : int { Auto = 4, LowLatency = 5 };

// How sample files are read. The handle is whatever open gives; open gives null when
// the file cannot be opened. Seek takes SEEK_SET, SEEK_CUR or SEEK_END and gives 0 on
// success.
using SoundFileOpen = void* (*)(const char* name);
using SoundFileClose = void (*)(void* handle);
using SoundFileRead = int (*)(void* buffer, int size, void* handle);
using SoundFileSeek = int (*)(void* handle, int position, signed char origin);
using SoundFileTell = int (*)(void* handle);

float soundVersion();
// Takes effect at the next soundDriverCount; ignored once started (kSoundErrorBusy).
void soundSetOutput(SoundOutput output);
// Null callbacks read files with the C library.
void soundSetFileCallbacks(SoundFileOpen open, SoundFileClose close, SoundFileRead read,
                           SoundFileSeek seek, SoundFileTell tell);
// Output devices of the chosen output; 0 when there is no usable audio output. The
// first call brings up the platform's audio system, which can take tens of ms.
int soundDriverCount();
// A listed driver number, or kSoundDefaultDriver (the choice when none is made).
void soundSetDriver(int driver);
void soundSetMixer(SoundMixer mixer);
// Opens the driver's device and starts mixing channels voices at mixRate Hz; false on
// failure.
bool soundStart(int mixRate, int channels);
// Reads and decodes the whole file through the file callbacks (WAV, Ogg Vorbis, MP3,
// FLAC); null on failure. Needs soundStart. Costs the file's decoding time and its
// length in memory at the mixing format, once: until soundClose any name of a file
// loaded before ("a.ogg", "./a.ogg", a link to it) gives the same sample again, and
// the file is not read.
SoundSample* soundLoadSample(const char* name);
// Starts the sample on a free channel and gives the channel, or -1. One sample may
// sound on several channels at once.
int soundPlay(SoundSample* sample);
// Channels sounding now; a sample stops sounding at its end.
int soundChannelsPlaying();
// Holds the mixing (true) until released (false): while held the output is silent
// and no sound moves on, so what is started then waits and still counts as sounding.
// Costs only the silence. Needs soundStart; soundClose releases it.
void soundHoldMixing(bool held);
// Code of the last failure; kSoundOk when nothing has failed since soundClose.
int soundLastError();
// Text of a failure code; "Unknown error" outside the table.
const char* soundErrorText(int code);
// Stops every sound, frees every sample and the device, and forgets every choice made.
void soundClose();
