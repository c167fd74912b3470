// Writes the main-source template to the file named by its one argument (a build step).
#include "mainsourcetemplate.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    const bool written = std::fwrite(kMainSourceTemplate.data(), 1, kMainSourceTemplate.size(), out) ==
                         kMainSourceTemplate.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
