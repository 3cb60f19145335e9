// Keeps the test-support library non-empty while its launchers are being written.
namespace testsupport {
const char* supportVersion() {
  return "1";
}
}  // namespace testsupport
