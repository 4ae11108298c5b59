# quizmap: the two commands that matter are `make play` and `make test`.
#
#   make deps    install the Debian packages that are missing (apt-get)
#   make build   configure and build the game, the tests and the tools
#   make test    deps + build + every test, then the sanitizer build's tests
#   make play    build and open the game window (embedded cloud service)
#   make bench   build and run the benchmarks
#
# JOBS sets the build parallelism (default: all cores), TEST_JOBS the tests'
# (default: twice JOBS). FAST=ON (the default) builds with unity batches and
# lighter code generation (cmake/BuildSpeed.cmake); FAST=OFF gives one
# object per source, -O2 and full debug information.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# Tests spend much of their time waiting for the processes and sockets they
# drive, so twice as many run at once as there are build jobs.
TEST_JOBS  ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_ARGS ?=
FAST       ?= ON
SPEED_ARGS  = -DQUIZMAP_UNITY=$(FAST) -DQUIZMAP_LIGHT=$(FAST)

# Debian packages the build and the tests need.
DEB_PACKAGES = build-essential cmake pkg-config git lld ccache \
  nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev \
  libboost-dev libssl-dev nodejs npm \
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev fonts-noto-core fonts-noto-cjk \
  librsvg2-bin fonts-dejavu-core sox libsox-fmt-base jq libxml2-utils libnotify-bin \
  e2fsprogs util-linux \
  redis-server libhiredis-dev

ifeq ($(CI),true)
  WERROR = ON
else
  WERROR ?= OFF
endif

.PHONY: all deps configure build test test-fast test-asan play bench gallery clean

all: build

deps:
	@tools/install-deps.sh $(DEB_PACKAGES)

# Configuring again is cheap and repairs a build folder left half made.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIZMAP_WERROR=$(WERROR) $(SPEED_ARGS) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

# The sanitizer build makes only the test programs and what they run.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIZMAP_SANITIZE=ON -DQUIZMAP_BENCH=OFF -DQUIZMAP_WERROR=$(WERROR) $(SPEED_ARGS) $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target quizmap_test_programs
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) -LE no-asan

test: test-fast test-asan

play: build
	$(BUILD)/app/quizmap $(PLAY_ARGS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Every window in each of its states as PNG, into gallery/ (not committed).
gallery: build
	cmake --build $(BUILD) -j $(JOBS) --target quizmap-gallery
	$(BUILD)/tools/quizmap-gallery gallery

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
