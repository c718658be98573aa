// What a clear of the queue takes out of the spool folder: the files of the stuck jobs (a
// job's files carry its number) and true leftovers, never the files of a job that waits or
// moves on. Only a queue that could not be read at all leaves the whole folder to the clear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folder.h"
#include "print_core/model/facts.h"

namespace print_core {

// A job the clear takes out of its queue, and the names of its files there.
struct ClearedJob {
    std::int64_t id = -1;
    std::string printer;
    std::string doc;
    std::vector<std::string> files;
};

// What the clear was asked to take, worked out from the check's snapshot before anything
// stops.
struct ClearTarget {
    bool whole_folder = false;     // the queues could not be read (a hung spooler)
    std::vector<Job> stuck;        // the stuck jobs of this PC's printers, with their numbers
    std::vector<Job> elsewhere;    // stuck jobs kept by another computer: not in this folder
    std::vector<std::int64_t> listed;  // numbers of every job read, shared printers' too
    bool leftovers = false;        // the snapshot saw spool files of no job, every queue read
    std::int64_t taken_ms = -1;  // when the snapshot was read
};
ClearTarget clear_target(const Facts& f);

struct SpoolChoice {
    SpoolScan files;                     // the chosen files only (the scan's error kept)
    std::vector<ClearedJob> jobs;        // the stuck jobs they belong to, by number
    std::vector<std::string> leftovers;  // chosen files of no listed job
    std::vector<ClearedJob> missing;     // stuck jobs of which no file was found
};

// The files of `scan` the clear takes. A leftover is a spool file of no listed job written
// before the snapshot was read: a job sent since has a file nobody judged.
SpoolChoice choose_spool_files(const SpoolScan& scan, const ClearTarget& target);

}  // namespace print_core
