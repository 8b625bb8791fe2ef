#!/bin/sh
# A reduced differential corpus of the SSE code generator under Valgrind (not run in CI):
# compiled functions, the execution harness and the interpreter checked for invalid memory
# accesses and uses of undefined values. Usage: bench/differential_valgrind.sh <build dir> [seeds]
set -eu
build=${1:?build directory}
seeds=${2:-40}
VORNIK_CORPUS_COUNT=$seeds exec valgrind -q --smc-check=all --error-exitcode=3 \
    "$build/tests/linker_sse_tests" --gtest_filter='DifferentialCorpus.*:SseExecution.*:SseRandomPrograms.*'
