/* The I/O floor of a whole-file encode: read a file as float frames and write
 * them to a float WAV through libsndfile, in the chunks `vantrel` uses, with
 * nothing in between.  usage: sndfile-copy IN OUT */
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: sndfile-copy IN OUT\n");
        return 2;
    }
    SF_INFO in_info = {0};
    SNDFILE* in = sf_open(argv[1], SFM_READ, &in_info);
    if (!in) {
        fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(NULL));
        return 1;
    }
    SF_INFO out_info = in_info;
    out_info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &out_info);
    if (!out) {
        fprintf(stderr, "%s: %s\n", argv[2], sf_strerror(NULL));
        return 1;
    }
    /* As vantrel writes: no PEAK chunk. */
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, NULL, SF_FALSE);
    enum { kChunk = 16384 };
    float* buf = malloc(sizeof(float) * kChunk * (size_t)in_info.channels);
    sf_count_t n;
    while ((n = sf_readf_float(in, buf, kChunk)) > 0)
        if (sf_writef_float(out, buf, n) != n) {
            fprintf(stderr, "%s: %s\n", argv[2], sf_strerror(out));
            return 1;
        }
    free(buf);
    sf_close(in);
    return sf_close(out) == 0 ? 0 : 1;
}
