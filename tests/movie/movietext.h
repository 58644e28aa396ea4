// Movies written by the tests themselves.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "movie/movieloader.h"
#include "support/testsupport.h"

// Writes the text to a file of its own and reads it as a movie, by default with the
// link step.
inline Movie* loadMovieText(const std::string& text, Movie* (*read)(const char*) = loadMovie)
{
    // A death test's child may end inside the reading; the file then goes with the
    // process's folder.
    std::string path = testFolder() + "/movieXXXXXX";
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << text;
    Movie* movie = read(path.c_str());
    std::remove(path.c_str());
    return movie;
}
