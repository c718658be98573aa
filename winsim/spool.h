// Print jobs as the spooler keeps them: NNNNN.SHD (here a small JSON header: printer,
// document, status, submitted) with its NNNNN.SPL (the data). Every other file in the
// spool folder is a leftover. Deleting the files deletes the job, as on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine.h"

namespace winsim {

struct SpoolJob {
    int id = 0;
    std::string printer;
    std::string document;
    std::string status;      // JobStatus text, "" for a job that just waits
    std::string submitted;   // local "yyyy-MM-dd HH:mm:ss", "" when unknown
    std::int64_t bytes = 0;  // size of the .SPL file
};

struct SpoolFile {
    std::string name;
    std::int64_t bytes = 0;
};

struct SpoolListing {
    bool readable = false;
    std::vector<SpoolJob> jobs;          // by id
    std::vector<SpoolFile> files;        // every regular file directly in the folder
    std::vector<std::string> leftovers;  // files that belong to no job
};

SpoolListing list_spool(const std::filesystem::path& dir);

// Writes NNNNN.SHD and NNNNN.SPL (with `bytes` of data) for a new job and returns its id.
int add_job(Machine& m, const std::filesystem::path& dir, SpoolJob job);

// Deletes the files of a job; true when it existed.
bool remove_job(const std::filesystem::path& dir, int id);

// Rewrites the header of a job (status changes).
void write_job_header(const std::filesystem::path& dir, const SpoolJob& job);

// Writes a file that belongs to no job.
void add_leftover(const std::filesystem::path& dir, const std::string& name, std::int64_t bytes);

std::string job_file_stem(int id);

}  // namespace winsim
