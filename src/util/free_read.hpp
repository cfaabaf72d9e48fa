// The free read: values separated by commas, blanks, tabs or line ends, read into a fixed list of
// integer or double targets, with slash, null values and repeat factors. One implementation serves
// data files and the number texts of the expression parser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rivo {

enum class ReadStatus { ok, end_of_input, bad_value };

struct ReadResult {
  ReadResult() = default;
  ReadResult(ReadStatus read_status, int bad_item, std::string value = {}, int record = 0)
      : status(read_status), item(bad_item), text(std::move(value)), line(record) {}

  ReadStatus status = ReadStatus::ok;
  int item = 0;  // 1-based number of the value that was bad (bad_value only)
  // bad_value only: the offending value as written, and the 1-based record it stands on in a
  // RecordSource (the free read may continue over several records); 0 for a read from a text.
  std::string text;
  int line = 0;
  [[nodiscard]] bool ok() const { return status == ReadStatus::ok; }
};

using ReadTarget = std::variant<std::int32_t*, double*>;

// The largest file read as records (16 MiB): room for the 1004 data points of a data file with
// long comments and many lines of notes, while a huge or endless file costs bounded memory.
inline constexpr std::size_t max_record_file_bytes = std::size_t{16} << 20;

class RecordSource;

enum class FileReadStatus {
  read,         // the whole file is held
  cannot_read,  // missing, not a regular file, or the system refused to open or read it
  too_large,    // longer than the limit; nothing is held
};

struct FileRead;

// A sequence of records (lines ending at LF, CR LF or a lone CR) read from the start, with a
// current position. The whole content is held in memory.
class RecordSource {
 public:
  explicit RecordSource(std::string content);
  // A file read once, whole, if it is no longer than `limit` bytes.
  [[nodiscard]] static FileRead read_file(const std::filesystem::path& path,
                                          std::size_t limit = max_record_file_bytes);
  // The file's content, or nothing when it cannot be read (e.g. a directory) or is too large.
  [[nodiscard]] static std::optional<RecordSource> open_file(const std::filesystem::path& path);

  // Reads one value per target, starting at the current position; on success the rest of the
  // current record is skipped and the next read starts on the next record.
  [[nodiscard]] ReadResult read_free(std::span<const ReadTarget> targets);
  // The next whole record without its terminator; false at the end of the content.
  [[nodiscard]] bool next_line(std::string& line);
  void rewind();
  // The 1-based number of the record the next read starts in.
  [[nodiscard]] int record() const { return record_; }

 private:
  std::string content_;
  std::size_t pos_ = 0;
  int record_ = 1;  // the 1-based number of the record at pos_
};

struct FileRead {
  FileReadStatus status = FileReadStatus::cannot_read;
  std::optional<RecordSource> source;  // present when status is read
};

struct FileText {
  FileReadStatus status = FileReadStatus::cannot_read;
  std::string text;  // the whole file when status is read, else empty
};

// A file's whole content, read once through one open, when it is a regular file (or a link to
// one) of at most `limit` bytes; a larger one is read only one byte past the limit.
[[nodiscard]] FileText read_file_text(const std::filesystem::path& path,
                                      std::size_t limit = max_record_file_bytes);

// A free read from a text (one record).
[[nodiscard]] ReadResult read_free_text(std::string_view text, std::span<const ReadTarget> targets);

// Ends the program (status 2) with the error report of a failed free read; `what` names the
// source, e.g. the data file's name or "a number text of the equation".
[[noreturn]] void stop_on_read_failure(const ReadResult& result, std::string_view what);

}  // namespace rivo
