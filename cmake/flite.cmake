# flite's English lexicon and letter-to-sound rules, which give the default
# engine the pronunciations of the words a user's vocabulary file names
# (src/platform/engines/pocketsphinx/letter_to_sound.h).
#
# Compiled here, for every target and build, from flite's upstream source
# that scripts/fetch-debian-source.sh puts in .deps/ (Debian's tarball,
# checked against apt's signed index): Debian's static libflite pulls its
# ALSA audio output into any program that links it, and Debian builds no
# Windows flite. The lexicon needs flite's core (its values, features and
# item structures), and that core's type table names every type the
# synthesizer has, so the whole core is compiled; the linker keeps what the
# lexicon reaches. No audio device (the "none" output), no sockets, no
# memory-mapped voices: nothing of it touches the system beyond malloc.
#
# Third-party code, like FFmpeg: not instrumented by the sanitizers and not
# held to our warnings.
#
# Defines the target `flite_lexicon` and FLITE_SOURCE_DIR.

vorn_third_party_version(FLITE_VERSION flite)
set(FLITE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/.deps/flite-${FLITE_VERSION})
vorn_fetched_source(flite_source_digest ${FLITE_SOURCE_DIR}
  "scripts/fetch-debian-source.sh --upstream-only flite .deps/flite-${FLITE_VERSION}")

set(flite_core_files
  audio/auclient.c audio/auserver.c audio/audio.c audio/au_streaming.c audio/au_none.c
  cg/cst_cg.c cg/cst_mlsa.c cg/cst_mlpg.c cg/cst_vc.c cg/cst_cg_load_voice.c
  cg/cst_cg_dump_voice.c cg/cst_cg_map.c cg/cst_spamf0.c
  hrg/cst_utterance.c hrg/cst_relation.c hrg/cst_item.c hrg/cst_ffeature.c hrg/cst_rel_io.c
  lexicon/cst_lexicon.c lexicon/cst_lts.c lexicon/cst_lts_rewrites.c
  regex/cst_regex.c regex/regexp.c regex/regsub.c
  speech/cst_wave.c speech/cst_wave_io.c speech/cst_track.c speech/cst_track_io.c
  speech/cst_wave_utils.c speech/cst_lpcres.c speech/rateconv.c
  speech/g721.c speech/g72x.c speech/g723_24.c speech/g723_40.c
  stats/cst_cart.c stats/cst_viterbi.c stats/cst_ss.c
  synth/cst_synth.c synth/cst_utt_utils.c synth/cst_voice.c synth/cst_phoneset.c
  synth/cst_ffeatures.c synth/cst_ssml.c synth/flite.c
  utils/cst_alloc.c utils/cst_error.c utils/cst_string.c utils/cst_wchar.c
  utils/cst_tokenstream.c utils/cst_val.c utils/cst_features.c utils/cst_endian.c
  utils/cst_socket.c utils/cst_val_const.c utils/cst_val_user.c utils/cst_args.c
  utils/cst_url.c utils/cst_mmap_none.c utils/cst_file_stdio.c
  wavesynth/cst_units.c wavesynth/cst_clunits.c wavesynth/cst_diphone.c
  wavesynth/cst_sigpr.c wavesynth/cst_sts.c wavesynth/cst_reflpc.c)
list(TRANSFORM flite_core_files PREPEND ${FLITE_SOURCE_DIR}/src/)
set(flite_lexicon_files
  cmu_lts_rules.c cmu_lts_model.c cmu_lex.c cmu_lex_entries.c cmu_lex_data.c cmu_postlex.c)
list(TRANSFORM flite_lexicon_files PREPEND ${FLITE_SOURCE_DIR}/lang/cmulex/)

add_library(flite_lexicon STATIC ${flite_core_files} ${flite_lexicon_files})
if(WIN32)
  target_sources(flite_lexicon PRIVATE ${PROJECT_SOURCE_DIR}/cmake/flite/windows_inline.c)
endif()
target_include_directories(flite_lexicon SYSTEM PUBLIC ${FLITE_SOURCE_DIR}/include
  PRIVATE ${FLITE_SOURCE_DIR}/lang/cmulex)
target_compile_definitions(flite_lexicon PRIVATE CST_AUDIO_NONE CST_NO_SOCKETS)
target_compile_options(flite_lexicon PRIVATE -w -fno-sanitize=all)
set_target_properties(flite_lexicon PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
if(NOT WIN32)
  target_link_libraries(flite_lexicon PUBLIC m)
endif()
