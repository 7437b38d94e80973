// A test's own implementation plugged into a seam of the programs for the
// life of one object: the seam's install function takes the new value and
// returns the one before, which the destructor puts back, so nothing a test
// plugs in reaches the next test.
//
//   seam::Installed<labels::UsePrinterStatusSource> printer{SimulatedStatus};
#pragma once

namespace seam {

template <class T>
struct ValueOf;
template <class T>
struct ValueOf<T (*)(T)> {
  using type = T;
};

template <auto Install>
class Installed {
 public:
  using Value = typename ValueOf<decltype(Install)>::type;
  explicit Installed(Value value) : before_(Install(value)) {}
  ~Installed() { Install(before_); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

 private:
  Value before_;
};

}  // namespace seam
