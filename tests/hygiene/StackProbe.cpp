#include "hygiene/StackProbe.h"

namespace zeltest {

bool StackProbe::Holds(const std::string& secret) const {
  return !secret.empty() && bytes_.find(secret) != std::string::npos;
}

}  // namespace zeltest
