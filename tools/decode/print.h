/*
 * How zil-decode prints: a capture's header and executions as text, and
 * decoded commands as text or as JSON Lines (one object per command).
 */
#ifndef ZIL_DECODE_PRINT_H
#define ZIL_DECODE_PRINT_H

#include <cstdio>
#include <string>

#include "host/capture/reader/capture_decoder.h"

namespace Decode
{

namespace Capture = Orvane::Host::Capture;

void print_header(std::FILE *out, std::string const &path, Capture::Capture_file const &file);
void print_execution(std::FILE *out, Capture::Capture_file::Execution const &e,
                     Capture::Memory const &memory);

/* 'fault': the execution's status and text for the command at fault */
void print_command(std::FILE *out, Capture::Decoded_command const &c, std::string const &fault);

/* 'execution' 0: a bare batch */
void print_json(std::FILE *out, std::uint64_t execution, Capture::Decoded_command const &c,
                std::string const &fault);

} // namespace Decode

#endif
