#pragma once
// The stand-in's AI engine commands. The only engine here is "local": an OpenAI-compatible server
// on this machine (llama.cpp's llama-server or Ollama, for example) at the loopback address the
// author writes into `engine.json` in the data root (local_engine.h). The cloud engine and the
// download of the local model application do not exist here and say so. None of these commands
// reads standard input; every answer is one JSON line with --json.
//
//   --json engine status
//       {"default": "local", "address": <the address in engine.json, or null>}. The local engine is
//       the one in use from the start: it is the only one there is.
//   --json engine local
//       {"state": "没装"} without engine.json; {"state": "装了没跑"} when nothing answers at its
//       address (within 5 s); {"state": "跑着", "地址": <address>} when a server answers there.
//   --json engine probe --which <local|cloud>
//       Always answers (exit 0) with {"which", "url"?, "model"?, "latency_ms"?, "why"?}: for local,
//       a one-token chat request (at most 12 s) gives "url", "model" and "latency_ms"; otherwise
//       "why" says what is wrong (no engine.json: how to set one up; nothing listening; the
//       server's error). For cloud, "why" says it is not available here.
//   --json engine abilities [--speed --only <job>]
//       [{"活儿", "模型"?, "装好了", "token每秒"?, "毫秒每段"?}…] for the jobs that use the engine,
//       in this order: 润色 (polish), 分析 (analysis), 排版 (typeset), 问答 (the chat's answers),
//       样式 (the AI-made typesetting style). The model is the one engine.json names, else the first
//       the server lists on /v1/models; it is installed when the server lists it. With --speed
//       --only <job> the stand-in first sends that job a short sample request and keeps the
//       measured speed (tokens per second from the server's usage, else milliseconds per request)
//       in `engine-speeds.json` in the data root; every listing shows the kept speeds of the model.
//   --json engine use <local|cloud>
//       local: {"default": "local"}; cloud: fails with engine.cloud_unavailable.
//   --json engine install --check | --ndjson
//       Fail with engine.install_unavailable, whose message tells how to point the stand-in at a
//       local server.
//
// Errors (exit 1 unless said; the usual error object on standard output):
//   usage.bad_arguments (exit 2)  a missing or unknown engine, job or flag
//   engine.settings               engine.json cannot be used (`engine local`, `engine abilities`)
//   engine.cloud_unavailable      `engine use cloud`
//   engine.install_unavailable    `engine install`
//   engine.not_running            `engine abilities --speed`: nothing answers at the address
//   engine.no_settings            `engine abilities --speed` without engine.json
//   ai.engine_failed, ai.engine_timeout   the server failed the speed test
//   engine.store_failed           the measured speed could not be kept

#include <string>
#include <string_view>

#include "companion/cli.h"

namespace tessomar_standin {

int engine_command(const Call& call);

// What the author is told when no local engine is set up: how to point the stand-in at one.
i18n::Phrase engine_setup_hint();
// `why`, then how to set up an engine.
i18n::Phrase with_setup_hint(i18n::Phrase why);

}  // namespace tessomar_standin
