import './style.css';
import { invoke } from './bridge.js';

async function showVersion() {
  const row = document.getElementById('app-version');
  try {
    row.textContent = `Version ${await invoke('get_app_version')}`;
  } catch {
    row.textContent = 'Version Unknown';
  }
}

showVersion();
