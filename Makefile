# The two commands: `make run` plays the game, `make test` runs every test headless.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-asan test-tsan fuzz run bench bench-callgrind soak clean format docs

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# GL tests need a display: a private Xvfb server on Mesa's software rasteriser. A test that fails
# runs again, up to three times in all, before the run fails: the session tests wait on real time
# between processes, and a busy two-core machine can starve one of them (each failure is printed).
CTEST_FLAGS = --output-on-failure -j $(JOBS) --repeat until-pass:3
test: build
	cd $(BUILD_DIR) && LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy VEMTRAX_NO_MESSAGE_BOX=1 \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ctest $(CTEST_FLAGS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, leak checks on.
# scripts/lsan.supp names the leaks inside system libraries (D-Bus, fontconfig), not ours.
# intercept_tls_get_addr=0: GCC 12's runtime guesses the bounds of a dynamic TLS block from the
# 16 bytes before it when the block starts 16 bytes into a page; for a block on the sanitizer's
# own heap (as Mesa's libLLVM gets them) it reads the chunk header as bounds, and the leak checker
# crashes scanning them. Those blocks stay checked, as heap memory reachable from the thread.
ASAN_BUILD_DIR ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:intercept_tls_get_addr=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 VEMTRAX_TEST_TIME_SCALE=3

test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVEMTRAX_SANITIZE=ON
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy VEMTRAX_NO_MESSAGE_BOX=1 $(SANITIZER_ENV) \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ctest $(CTEST_FLAGS)

# The tests of the subsystems that run threads of their own (the sound mixer, the network
# transport, video decoding) built with ThreadSanitizer; any report fails the run.
TSAN_BUILD_DIR ?= build-tsan
TSAN_TESTS = test_sound test_net test_video
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVEMTRAX_TSAN=ON \
	  -DVEMTRAX_BUILD_GAME=OFF "-DVEMTRAX_TEST_ONLY=sound;net;video"
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD_DIR) && LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy VEMTRAX_NO_MESSAGE_BOX=1 VEMTRAX_TEST_TIME_SCALE=3 \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  xvfb-run -a -s "-screen 0 1280x1024x24" ctest $(CTEST_FLAGS)

# libFuzzer on every parser of outside bytes, FUZZ_SECONDS (default 60) each, one at a time;
# new finds are merged into tests/fuzz/corpus/, which `make test` replays. clang's extra warnings
# don't stop a fuzz build; the GCC builds keep every warning an error.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVEMTRAX_SANITIZE=ON -DVEMTRAX_FUZZ=ON \
	  -DVEMTRAX_WARNINGS_AS_ERRORS=OFF \
	  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets make_fuzz_seeds
	BUILD=build-fuzz FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh

# The game plays in build/run, where it finds its sheet and writes HI.DAT and debug.log.
run: build
	cd $(BUILD_DIR)/run && ../game/vantorix

# Benchmarks print ratios against peers run in the same process; they assert nothing.
# The peer table (engine, SDL2, SFML, Allegro, raw GL) needs the peers' packages, which only
# this target installs (scripts/bench-packages.txt).
BENCH_SECONDS ?= 2
BENCH_ROUNDS ?= 3
bench: deps
	@bash scripts/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEMTRAX_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target bench_sprites bench_sound bench_peers bench_net bench_scene3d bench_scene3d_peers
	LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" \
	  sh -c 'build-bench/bench/bench_sprites && bash bench/run_peers.sh build-bench/bench $(BENCH_SECONDS) $(BENCH_ROUNDS) && \
	    bash bench/run_scene3d.sh build-bench/bench $(BENCH_SECONDS) $(BENCH_ROUNDS)'
	SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/bench_sound
	VEMTRAX_NET_LOOPBACK_ONLY=1 build-bench/bench/bench_net
	LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/bench_scene3d

# Instructions per frame of the same peer programs under callgrind (repeatable on a loaded machine,
# unlike frames per second); some 20 minutes. CALLGRIND_CASES picks cases, e.g. "sprites 1000".
bench-callgrind: deps
	@bash scripts/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEMTRAX_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target bench_peers bench_scene3d_peers
	LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1024x24" \
	  bash bench/callgrind.sh build-bench/bench $(CALLGRIND_CASES)

# The reference of the public headers, from docs/Doxyfile, into $(BUILD_DIR)/docs/html. A public
# declaration without a doc comment fails it, and so does a docs/cheatsheet.md that no longer
# matches the headers (scripts/cheatsheet.py writes it). Only this target installs doxygen
# (scripts/docs-packages.txt).
docs:
	@bash scripts/install-deps.sh docs
	mkdir -p $(BUILD_DIR)/docs
	( cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = $(BUILD_DIR)/docs" ) | doxygen -
	python3 scripts/cheatsheet.py --check
	@echo "reference: $(BUILD_DIR)/docs/html/index.html"

format:
	find engine platform game tests bench -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR)

# 100 000 frames (SOAK_FRAMES) of loading, drawing and freeing on a controlled clock; prints the
# resident memory and the handle tables' sizes. Not part of the tests.
SOAK_FRAMES ?= 100000
soak: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVEMTRAX_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target soak
	cd build-bench && LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy \
	  xvfb-run -a -s "-screen 0 1280x1024x24" bench/soak $(SOAK_FRAMES)

# The engine, the game and the examples as web pages in $(WEB_BUILD_DIR) (game/vantorix.html,
# examples/<name>/<name>.html): the libraries they link are built once from Debian 12's source
# packages by scripts/web/deps.sh, then everything with Debian's emscripten. NODE_PATH: emcc's
# JavaScript optimizer needs Debian's acorn, which a Node not from Debian doesn't look for.
WEB_BUILD_DIR ?= build-web
.PHONY: web serve-web
web:
	WEB_BUILD_DIR=$(WEB_BUILD_DIR) JOBS=$(JOBS) bash scripts/web/deps.sh
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

# The pages served on this machine only.
serve-web:
	@echo "serving $(WEB_BUILD_DIR): http://127.0.0.1:8080/game/vantorix.html"
	cd $(WEB_BUILD_DIR) && python3 -m http.server 8080 --bind 127.0.0.1

# The web build in Debian's chromium, headless, through puppeteer-core (scripts/web/test-web.sh
# installs both): the game driven with key events and compared with the native build's frames
# of the same seed, scene3d likewise; screenshots in build-web/test-web/.
.PHONY: test-web
test-web: web build
	WEB_BUILD_DIR=$(WEB_BUILD_DIR) BUILD_DIR=$(BUILD_DIR) bash scripts/web/test-web.sh
