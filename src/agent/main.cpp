#include <string>
#include <vector>

#include "agent/startup.h"

int main(int argc, char** argv) { return karu::agentMain(std::vector<std::string>(argv, argv + argc)); }
