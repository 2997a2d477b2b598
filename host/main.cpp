// The portable program: it starts the application and nothing else. The host's own arguments are
// handed on and ignored by the application.
#include "main.h"

int main(int argc, char *argv[])
{
    return zoln::runApplication(argc, argv);
}
