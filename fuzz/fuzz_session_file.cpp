// Fuzz target: the session file, whatever it holds when the program starts.
// The session is read from it and written back into it.
#include <cstdint>
#include <cstdlib>

#include "session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSessionFile file;
  file.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  for (const char* key : {"Token", "TokenSecret", "SessionHandle"})
    file.writeString("Session", key, file.readString("Session", key) + "x%3D1");
  // What the program saves it reads back at the next start.
  TSessionFile again;
  again.parse(file.toBytes());
  for (const char* key : {"Token", "TokenSecret", "SessionHandle"})
    if (again.readString("Session", key) != file.readString("Session", key)) std::abort();
  return 0;
}
