// Placeholder until the end-to-end calculation is built: the example program
// will read or generate an image, find its edges and print them.
#include <cstdio>

int main()
{
    std::puts("edge_finder_example: the example program is not built yet; the library and its tests are.");
    return 0;
}
