#pragma once
// The data files written on Linux: flock(2) on the file (on its directory while there is none)
// for the writers' lock; the new file written unnamed and swapped in for the old one, which
// becomes the backup.

#include <map>
#include <string>

#include "platform/data_writer.hpp"
#include "platform/files.hpp"

namespace acctstmt {

class LinuxDataFileWriter : public DataFileWriter {
public:
    // `files` says where each data file is.
    explicit LinuxDataFileWriter(FilePort& files) : files_(files) {}
    ~LinuxDataFileWriter() override;
    LinuxDataFileWriter(const LinuxDataFileWriter&) = delete;
    LinuxDataFileWriter& operator=(const LinuxDataFileWriter&) = delete;

    Outcome lock(std::string_view name) override;
    Result<std::string> replace(std::string_view name, const FileContent& content,
                                bool backup) override;

private:
    FilePort& files_;
    std::map<std::string, int, std::less<>> locks_;  // the locked files' descriptors, by name
};

}  // namespace acctstmt
