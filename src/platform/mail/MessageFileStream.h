#pragma once

#include <gmime/gmime.h>
#include <memory>

namespace nuvro::mailcore {

class ArrivingFile;

namespace gmime {

// A stream over a message's file for GMime's parser. The parser asks for a few KB at a time, which
// a plain file stream answers with a seek and a read each; this one reads large blocks. When
// `arriving` is given, the file is still being written: reads wait for its bytes, and the file
// ends only when it is whole (an abandoned file reads as an error). The parts parsed from it are
// plain file streams over ranges of the file, as fileRange expects. The stream owns fd.
GMimeStream* messageFileStream(int fd, std::shared_ptr<const ArrivingFile> arriving);

} // namespace gmime
} // namespace nuvro::mailcore
