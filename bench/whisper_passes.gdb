# Counts whisper.cpp's passes in one run of a program linked with it (the
# tool or whisper-cli), at its functions' entries; x86-64 (the batch is the
# third argument, in rdx). Prints one line when the program ends:
#   passes: encoder E, decoder prompts P, decoder steps S, alignment A
# E: the encoder's passes, one per 30-second stretch whisper decodes;
# P: decoder passes over a prompt (the batch's first position is 0), one
#    per decoding of a stretch, so P - E are temperature fallbacks;
# S: the other decoder passes, one token per live beam each;
# A: the prompts of the word alignment, which decodes the written text once
#    more to read its attention.
# Used by bench/trained_whisper_speed.sh.
set pagination off
set confirm off
set $enc = 0
set $prompt = 0
set $step = 0
set $align = 0
break *whisper_encode_internal
commands
silent
set $enc = $enc + 1
continue
end
break *whisper_decode_internal
commands
silent
if *(*(int **)($rdx + 16)) == 0
if $_caller_matches("whisper_exp_compute_token_level_timestamps_dtw")
set $align = $align + 1
else
set $prompt = $prompt + 1
end
else
set $step = $step + 1
end
continue
end
run
printf "passes: encoder %d, decoder prompts %d, decoder steps %d, alignment %d\n", $enc, $prompt, $step, $align
quit
