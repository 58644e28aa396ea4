// Movies written by the tests themselves.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "movie/movieloader.h"

// Writes the text to a file of its own and reads it as a movie, by default with the
// link step.
inline Movie* loadMovieText(const std::string& text, Movie* (*read)(const char*) = loadMovie)
{
    char path[] = "/tmp/movieXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << text;
    Movie* movie = read(path);
    std::remove(path);
    return movie;
}
