/*
 * Adapts the uchardet C library to the detector interface: a handle made with the object takes the
 * bytes, is told they have ended, then names a charset.
 */
#include <uchardet/uchardet.h>

#include <memory>

#include "detect.hpp"

namespace pilvar::text::detail {
namespace {

class Uchardet final : public CharsetDetector {
 public:
  Uchardet() : detector_(uchardet_new()) {}

  void feed(std::string_view bytes) override { uchardet_handle_data(detector_.get(), bytes.data(), bytes.size()); }
  void end() override { uchardet_data_end(detector_.get()); }
  std::string guess() override {
    const char* charset = uchardet_get_charset(detector_.get());
    return charset == nullptr ? std::string() : std::string(charset);
  }

 private:
  struct Deleter {
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
  };
  // The custom deleter matters because the handle must go back through uchardet_delete, not plain
  // delete.
  std::unique_ptr<struct uchardet, Deleter> detector_;
};

}  // namespace

std::unique_ptr<CharsetDetector> make_uchardet() { return std::make_unique<Uchardet>(); }

}  // namespace pilvar::text::detail
