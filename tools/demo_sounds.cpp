// Synthesises the demo sounds that the shipped catalog lists, into the folder given as the
// only argument. Every recipe uses fixed seeds, so each build writes the same files.
#include "AudioFileWriter.h"
#include "DemoRecipes.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <filesystem>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
#if defined(__SSE__)
    // Reverb tails decay into denormal numbers, which are many times slower to compute with.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    av_log_set_level(AV_LOG_ERROR);
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    int failures = 0;
    for (const DemoRecipe &recipe : demoRecipes()) {
        const std::string path = (folder / recipe.file).string();
        const std::string problem = AudioFileWriter::write(recipe.make(), path, recipe.title, recipe.artist);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", recipe.file.c_str(), problem.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
