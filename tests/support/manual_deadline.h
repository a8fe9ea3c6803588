#pragma once
// A deadline the test lets expire by hand.

#include <chrono>
#include <optional>
#include <utility>

#include "host_rules/deadline.h"

namespace corvan::host_rules {

class ManualDeadline final : public Deadline {
 public:
  void arm(std::chrono::milliseconds after, Expired expired) override {
    armed_for = after;
    expired_ = std::move(expired);
  }
  void disarm() override {
    armed_for.reset();
    expired_ = nullptr;
  }
  // False when it was not armed.
  bool expire() {
    if (!expired_) return false;
    armed_for.reset();
    auto expired = std::exchange(expired_, nullptr);
    expired();
    return true;
  }

  std::optional<std::chrono::milliseconds> armed_for;

 private:
  Expired expired_;
};

}  // namespace corvan::host_rules
