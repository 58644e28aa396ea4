/*
 * Sequence's defaulted constructor and destructor, built after timeditems.h so the particle list
 * can be freed.
 */
#include "movie/records.h"

#include "movie/timeditems.h"

Sequence::Sequence() = default;
Sequence::~Sequence() = default;
