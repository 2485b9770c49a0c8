/*
 * Runs the linked tests on a private display with default options.
 */
#include "xsession.h"

int main(int argc, char **argv)
{
    return runOnPrivateDisplay(argc, argv, {});
}
