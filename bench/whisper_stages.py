# Where one run of a program linked with whisper.cpp (the tool or
# whisper-cli) spends its wall time, by whisper.cpp's stages: a gdb Python
# script, run as
#   gdb -q -batch -x bench/whisper_stages.py --args PROGRAM ARGS...
# Prints one line when the program ends:
#   stages: total T, model M, state S, mel L, encoder E, decoder D, alignment A, other O
# in seconds: M reading the model file (whisper_init_from_file_with_params_no_state),
# S making the decoding state (whisper_init_state), L the mel spectrogram,
# E the encoder's passes, A the word alignment (its own decoder pass and the
# time warping), D the rest of whisper_full (decoder passes and sampling),
# O everything else from the start of the run to its end (starting the
# process, reading and preparing the audio, writing the document).
# Timed from inside a debugger: each stop costs a little, so the stages are
# for comparing one program with the other, not for quoting alone; the
# breakpoints are few (a handful per window), none per decoder step.
# Used by bench/trained_whisper_speed.sh.
import time

import gdb

gdb.execute("set pagination off")
gdb.execute("set confirm off")

spent = {}  # stage -> seconds, summed over its calls


class Return(gdb.FinishBreakpoint):
    def __init__(self, stage, started):
        super().__init__(gdb.newest_frame(), internal=True)
        self.silent = True
        self.stage, self.started = stage, started

    def stop(self):
        spent[self.stage] = spent.get(self.stage, 0.0) + time.monotonic() - self.started
        return False

    def out_of_scope(self):
        pass


class Entry(gdb.Breakpoint):
    def __init__(self, function, stage):
        super().__init__(function, internal=True)
        self.silent = True
        self.stage = stage

    def stop(self):
        Return(self.stage, time.monotonic())
        return False


# Breakpoints wait for the program's symbols; the tool links whisper.cpp
# statically, whisper-cli as a shared library.
gdb.execute("set breakpoint pending on")
for function, stage in [
    ("whisper_init_from_file_with_params_no_state", "model"),
    ("whisper_init_state", "state"),
    ("whisper_full_with_state", "full"),
    ("whisper_pcm_to_mel_with_state", "mel"),
    ("whisper_encode_internal", "encoder"),
    ("whisper_exp_compute_token_level_timestamps_dtw", "alignment"),
]:
    Entry(function, stage)

started = time.monotonic()
gdb.execute("run")
total = time.monotonic() - started
get = lambda stage: spent.get(stage, 0.0)
decoder = get("full") - get("mel") - get("encoder") - get("alignment")
inside = get("model") + get("state") + get("full")
print(f"stages: total {total:.3f}, model {get('model'):.3f}, state {get('state'):.3f}, "
      f"mel {get('mel'):.3f}, encoder {get('encoder'):.3f}, decoder {decoder:.3f}, "
      f"alignment {get('alignment'):.3f}, other {total - inside:.3f}")
