// Memory-mapped files and the program's exception classes (thrown only by a failed mapping).
#pragma once
#include <cstdint>

class QVException {
 public:
  QVException();
  QVException(const QVException& other);
  QVException& operator=(const QVException& other);
  virtual ~QVException();
  const char* Text() const { return text; }

  char text[1024];  // zero-terminated
};

class QVWinException : public QVException {
 public:
  // Takes the calling thread's last error code and the system's description of it.
  QVWinException();
  QVWinException(const QVWinException& other);
  QVWinException& operator=(const QVWinException& other);
  ~QVWinException() override;
  uint32_t Code() const { return code; }

  uint32_t code = 0;
};

// Modes of AutoMemoryMap.
constexpr int32_t kMapReadOnly = 0;
constexpr int32_t kMapCopyOnWrite = 1;
constexpr int32_t kMapReadWrite = 2;

// One whole file mapped for the life of the object.
class AutoMemoryMap {
 public:
  // Opens the existing file and maps all of it; throws QVWinException when any step fails
  // (what was opened is closed again first).
  AutoMemoryMap(const char* path, int32_t mode);
  virtual ~AutoMemoryMap();
  AutoMemoryMap(const AutoMemoryMap&) = delete;
  AutoMemoryMap& operator=(const AutoMemoryMap&) = delete;

  virtual void* Data();
  virtual int32_t Size();  // bytes; callers bound every offset read from the data by it
  // Unmaps the view and closes the mapping and the file.
  void Close();

 private:
  int file_ = -1;        // the open file
  int32_t mapping_ = 0;  // 1 while the whole-file mapping exists
  void* view_ = nullptr;
  int32_t size_ = 0;
};
