#include "app/App.h"

int main(int argc, char** argv) { return cadence::RunApp(argc, argv); }
