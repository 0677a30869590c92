#include <algorithm>

#include "app/run.hpp"

int main(int argc, char** argv) { return velnor::app::run({argv + std::min(argc, 1), argv + argc}); }
