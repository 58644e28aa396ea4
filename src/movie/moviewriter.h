// The movie writer: a Movie back into a movie document that the reader accepts.
// The records' own lines come from their toXml operations.
#pragma once

#include <string>

struct Movie;

// Writes the XML declaration, the document type line and the movie's text, replacing
// the file. A file that cannot be opened or written gets nothing more; nothing is reported.
void saveMovie(const Movie& movie, const std::string& fileName);

