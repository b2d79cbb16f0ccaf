'use strict';
// The headers the chat client sends with every REST call, for the pusher-js
// side of the benchmarks.
module.exports = {
  'talvik-chat-client': 'ios',
  'talvik-chat-uuid': '6F9619FF-8B86-D011-B42D-00C04FC964FF',
  'talvik-chat-version': '1.0.0',
  'talvik-host-app-name': 'Benchmark',
  'talvik-host-app-package': 'com.talvik.bench',
  'talvik-host-app-version': '1.0',
  'talvik-host-app-version-code': '1',
  'content-type': 'application/json',
};
