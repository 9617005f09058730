/* Reported lines as text, for comparing searches with each other and with
 * grep: each line as grep -n -H prints it ("path:N:line", a context line
 * "path-N-line"), and each non-empty match of a matching line as grep -o -n -H
 * prints it ("path:N:match"). */
#ifndef PRASK_TEST_C_HITS_H
#define PRASK_TEST_C_HITS_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "prask.h"

struct Text {
    char *bytes;
    size_t length, capacity;
};

static void text_append(struct Text *text, const void *bytes, size_t length) {
    if (text->length + length + 1 > text->capacity) {
        text->capacity = (text->length + length + 1) * 2;
        text->bytes = (char *)realloc(text->bytes, text->capacity);
        if (text->bytes == NULL) {
            fprintf(stderr, "out of memory\n");
            exit(2);
        }
    }
    if (length > 0) memcpy(text->bytes + text->length, bytes, length);
    text->length += length;
    text->bytes[text->length] = '\0';
}

struct HitText {
    struct Text line_text, span_text;
    const char *lines, *spans; /* NUL-terminated views of the two */
    unsigned long count;
};

static void hit_text_init(struct HitText *hits) {
    memset(hits, 0, sizeof *hits);
    text_append(&hits->line_text, "", 0);
    text_append(&hits->span_text, "", 0);
    hits->lines = hits->line_text.bytes;
    hits->spans = hits->span_text.bytes;
}

static void hit_text_free(struct HitText *hits) {
    free(hits->line_text.bytes);
    free(hits->span_text.bytes);
}

/* A HitCallback that records the hit and goes on. */
static int record_hit(void *user, const Hit *hit) {
    struct HitText *hits = (struct HitText *)user;
    const char separator = hit->is_context ? '-' : ':';
    char number[64];
    uint64_t i;
    int length = snprintf(number, sizeof number, "%c%llu%c", separator, (unsigned long long)hit->line_number,
                          separator);
    text_append(&hits->line_text, hit->path, hit->path_len);
    text_append(&hits->line_text, number, (size_t)length);
    text_append(&hits->line_text, hit->line, hit->line_len);
    text_append(&hits->line_text, "\n", 1);
    for (i = 0; i < hit->span_count && !hit->is_context; ++i) {
        if (hit->spans[i].len == 0) continue;
        text_append(&hits->span_text, hit->path, hit->path_len);
        length = snprintf(number, sizeof number, ":%llu:", (unsigned long long)hit->line_number);
        text_append(&hits->span_text, number, (size_t)length);
        text_append(&hits->span_text, hit->spans[i].abs, hit->spans[i].len);
        text_append(&hits->span_text, "\n", 1);
    }
    hits->lines = hits->line_text.bytes;
    hits->spans = hits->span_text.bytes;
    ++hits->count;
    return 0;
}

/* Drains the set `batch` hits at a time; the spans of one batch lie back to back. */
static void drain_in_batches(ResultSet *set, struct HitText *hits, size_t batch) {
    Hit out[16];
    size_t n = 0, i;
    while (abiResultsNextBatch(set, out, batch, &n) == 1) {
        for (i = 0; i < n; ++i) {
            if (i > 0 && out[i].span_count > 0 && out[i - 1].span_count > 0) {
                if (out[i].spans != out[i - 1].spans + out[i - 1].span_count) {
                    fprintf(stderr, "batch spans are not back to back\n");
                    exit(1);
                }
            }
            record_hit(hits, &out[i]);
        }
    }
}

/* The standard output of a shell command, NUL-terminated; exits 2 when the
 * command cannot be started. */
static inline char *command_output(const char *command) {
    struct Text text = {NULL, 0, 0};
    char buffer[4096];
    size_t got;
    FILE *pipe = popen(command, "r");
    if (pipe == NULL) {
        fprintf(stderr, "cannot run %s\n", command);
        exit(2);
    }
    text_append(&text, "", 0);
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text_append(&text, buffer, got);
    pclose(pipe);
    return text.bytes;
}

/* The reported lines sorted as sort sorts grep's, through the scratch file
 * at `path`. */
static inline char *sorted_lines(const char *lines, const char *path) {
    char command[512];
    FILE *file = fopen(path, "w");
    if (file == NULL || fputs(lines, file) < 0 || fclose(file) != 0) {
        fprintf(stderr, "cannot write %s\n", path);
        exit(2);
    }
    snprintf(command, sizeof command, "LC_ALL=C sort %s", path);
    return command_output(command);
}

#endif
